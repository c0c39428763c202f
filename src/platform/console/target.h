// The switch of a file's own functions to a wider instruction set, for the
// files that compile one vector unit each. VORN_TARGET_UNITS: this compiler
// and processor family build the units. Every function between
// VORN_TARGET_BEGIN("ssse3") and VORN_TARGET_END() is compiled for that set;
// the headers included before the switch keep the default one.
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORN_NO_SSE2) && defined(__GNUC__)
#define VORN_TARGET_UNITS 1
#endif

#define VORN_TARGET_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VORN_TARGET_BEGIN(set) \
    VORN_TARGET_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define VORN_TARGET_END() VORN_TARGET_PRAGMA(clang attribute pop)
#else
#define VORN_TARGET_BEGIN(set) VORN_TARGET_PRAGMA(GCC push_options) VORN_TARGET_PRAGMA(GCC target(set))
#define VORN_TARGET_END() VORN_TARGET_PRAGMA(GCC pop_options)
#endif
