// Every public header includes this first: below C++23, or with a standard
// library that lacks std::expected (Clang 16 with libstdc++ 12, whose
// <expected> asks for concepts Clang 16 does not claim), the library cannot
// be used, and the compiler says so once instead of failing on each
// declaration that needs it. Each header's body is left out then, so that
// this is the only error. The library feature is tested, not __cplusplus
// alone: a compiler can be in C++23 mode over a library without it.
#pragma once

#include <version>

#if __cplusplus <= 202002L
#error "zarn_exchange needs C++23: compile with -std=c++23 (-std=c++2b with Clang 16)"
#elif !defined(__cpp_lib_expected) || __cpp_lib_expected < 202202L
#error "zarn_exchange needs std::expected: use GCC 12+, or Clang 16+ with -stdlib=libc++"
#else
#define ZARN_EXCHANGE_LANGUAGE_SUPPORTED 1
#endif
