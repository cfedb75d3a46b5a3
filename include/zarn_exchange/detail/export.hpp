// The one mark of what the shared library exports: the library is built with
// hidden visibility, so a declaration without ZARN_EXCHANGE_API stays inside
// it. Programs see the same mark, so that one built with hidden visibility
// still links the library's functions. A build that compiles the sources into
// a binary of its own (the Python module) defines it empty, keeping them
// hidden there.
#pragma once

#ifndef ZARN_EXCHANGE_API
#if defined(__GNUC__)
#define ZARN_EXCHANGE_API __attribute__((visibility("default")))
#else
#define ZARN_EXCHANGE_API
#endif
#endif
