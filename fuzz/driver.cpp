// The entry point of every fuzz target. Where the compiler offers AFL++'s
// persistent mode (its LLVM and GCC-plugin compilers) it loops over the
// fuzzer's inputs in shared memory. Otherwise it checks each file, or each
// file in each folder, given as an argument: so afl-g++ runs it on @@ one
// process per input, and the test suite replays the corpus with it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.hpp"

#ifdef ZARN_FUZZ_PERSISTENT

#include <unistd.h>  // the fuzzer's macros read with read()

__AFL_FUZZ_INIT();

int main() {
    zarn_fuzz::setup();
    __AFL_INIT();
    const unsigned char* buffer = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(10000)) {
        const auto length = static_cast<std::size_t>(__AFL_FUZZ_TESTCASE_LEN);
        zarn_fuzz::check_input({reinterpret_cast<const char*>(buffer), length});
    }
    return 0;
}

#else

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...: no input files\n", argv[0]);
        return 2;
    }
    std::sort(files.begin(), files.end());
    // Read before set-up, which may change the working folder.
    std::vector<std::string> inputs;
    for (const fs::path& file : files) {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        inputs.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    zarn_fuzz::setup();
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::fprintf(stderr, "%s\n", files[i].c_str());
        zarn_fuzz::check_input(inputs[i]);
    }
    std::fprintf(stderr, "%zu inputs checked\n", files.size());
    return 0;
}

#endif
