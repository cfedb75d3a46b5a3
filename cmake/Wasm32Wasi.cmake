# Clang 16 for WebAssembly with WASI's C library and libc++, as Debian packs
# them (wasi-libc, libc++-16-dev-wasm32): the explorer page's module. No
# exceptions, and no threads, which that libc++ is built without.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# An archive of wasm objects needs an index that binutils' ar cannot write.
find_program(CMAKE_AR llvm-ar-16 REQUIRED)
find_program(CMAKE_RANLIB llvm-ranlib-16 REQUIRED)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++ -fno-exceptions")
# A reactor: the page calls the module's exports; _initialize runs the
# constructors of its globals, and nothing calls main.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
