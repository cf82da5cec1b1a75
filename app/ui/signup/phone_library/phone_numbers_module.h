#pragma once

#include <cstddef>

// What the phone-number module (libMirrowPhoneNumbers.so, beside libApp.so) offers the app. libphonenumber
// brings protobuf and abseil with it, which no first frame needs, so it lives in a module of its own that
// the app loads the first time it handles a phone number. Plain C types only cross the boundary.
extern "C" {

// One region the library knows: its ISO 3166 alpha-2 code (NUL-terminated) and its country calling code.
struct MirrowPhoneRegion {
    char code[4];
    int callingCode;
};

struct MirrowPhoneNumbers {
    // kMirrowPhoneNumbersVersion of the module's build: a module of another layout is not used.
    int version;
    // Every region with a calling code, ordered by code; the table lives as long as the module.
    const MirrowPhoneRegion *(*regions)(std::size_t *count);
    // The region the library names as the main one of a calling code, written NUL-terminated into
    // `region`; false for a calling code no region has (unassigned, or not of a geographic region).
    bool (*mainRegionOfCallingCode)(int callingCode, char region[4]);
    // Reads `text` (UTF-8) as typed while `region` is chosen: true when the library parses it into a
    // possible number; then its calling code and its national significant number (digits, NUL-terminated,
    // at most `capacity` bytes with the NUL).
    bool (*possibleNumber)(const char *text, const char *region, int *callingCode, char *national,
                           std::size_t capacity);
};

typedef const MirrowPhoneNumbers *(*MirrowPhoneNumbersEntry)();
}

inline constexpr int kMirrowPhoneNumbersVersion = 1;
// The module's file and the function it exports.
inline constexpr const char *kPhoneNumbersModuleFile = "libMirrowPhoneNumbers.so";
inline constexpr const char *kPhoneNumbersModuleEntry = "mirrowPhoneNumbers";
