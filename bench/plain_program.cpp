// The yardstick of the tool's start-up: a C++ program that does nothing but
// what every C++ program of the project's pays for, the runtime's exceptions
// (their emergency pool is set up before main), linked as the tool is
// (bench/CMakeLists.txt). Its run is the loader's work, the C and C++
// runtimes' set-up and an exit: what the tool's own start-up is held to.
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
    try {
        if (argc > 1) {
            throw std::runtime_error(argv[1]);
        }
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
