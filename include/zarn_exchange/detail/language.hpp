// Every public header includes this first: below C++23 (std::expected and
// the constexpr standard library the plans are built with) the library
// cannot be used, and the compiler says so once instead of failing on each
// declaration that needs it. Each header's body is left out then, so that
// this is the only error.
#pragma once

#if __cplusplus > 202002L
#define ZARN_EXCHANGE_LANGUAGE_SUPPORTED 1
#else
#error "zarn_exchange needs C++23: compile with -std=c++23 (-std=c++2b with Clang 16)"
#endif
