// Per-target build constants. CMake defines VELK_TARGET_X86 for the 32-bit build and
// VELK_USE_PEXT for the BMI2 build; every other file takes these values from here.
#pragma once
#include <cstdint>

#if defined(VELK_TARGET_X86)
#define VELK_BUILD_SUFFIX ""
constexpr int MAX_HASH_MB = 1024;
constexpr int MAX_PROCESSES = 32;
constexpr bool SMT_HALVING = false;
// Per-process masks (stop requests, tablebase reload, joined children) are one machine word.
typedef uint32_t ProcessMask;
#else
#define VELK_BUILD_SUFFIX " x64"
constexpr int MAX_HASH_MB = 65536;
constexpr int MAX_PROCESSES = 64;
constexpr bool SMT_HALVING = true;
typedef uint64_t ProcessMask;
#endif

constexpr const char* BUILD_SUFFIX = VELK_BUILD_SUFFIX;

#if defined(VELK_USE_PEXT)
constexpr bool USE_PEXT_INDEXING = true;
#else
constexpr bool USE_PEXT_INDEXING = false;
#endif

// The hardware-popcount copies of the evaluation are compiled with this attribute; the rest of
// the program never assumes the instruction exists.
#define VELK_TARGET_POPCNT __attribute__((target("popcnt")))
