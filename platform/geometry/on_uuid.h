#pragma once
// ON_UUID: the 16-byte layout of the Windows GUID record. The first three
// fields are stored in native (little-endian) order, so the byte-wise order of
// the 16 bytes differs from the field-wise order of ON_UuidCompare.
#include <cstdint>
#include <cstring>

#include "on_defines.h"

struct ON_UUID {
  ON__UINT32 Data1;
  ON__UINT16 Data2;
  ON__UINT16 Data3;
  ON__UINT8 Data4[8];
};
static_assert(sizeof(ON_UUID) == 16, "ON_UUID must be 16 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ON_UuidByteLess reads the bytes as little-endian words");

extern const ON_UUID ON_nil_uuid;

// A fresh random (version 4) id.
ON_UUID ON_CreateUuid();
bool ON_CreateUuid(ON_UUID& uuid);
// From here on the ids the calling thread makes (the one the documents live
// on) come from `seed` alone, in the order it asks for them: a run of the
// headless host given one seed makes the same ids again, so a case that
// hangs on which of two ids sorts first can be run again as it failed.
// Other threads keep random ids. Not part of the modelling host's library:
// ours only.
void ON_SeedUuidCreation(std::uint64_t seed);
bool ON_UuidIsNil(const ON_UUID& uuid);
bool ON_UuidIsNotNil(const ON_UUID& uuid);
// Field by field: Data1, Data2, Data3, then the Data4 bytes. Returns -1, 0, 1.
int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b);
int ON_UuidCompare(const ON_UUID* a, const ON_UUID* b);  // a null pointer sorts first
// memcmp order of the 16 bytes, as the plug-in's ordered maps and sets use.
int ON_UuidCompareBytes(const ON_UUID& a, const ON_UUID& b);

// Lower case, 36 characters, no braces: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
class ON_wString;
class ON_String;
ON_wString ON_UuidToString(const ON_UUID& uuid);
// Fills a buffer of at least 37 wide characters; returns it.
const wchar_t* ON_UuidToString(const ON_UUID& uuid, wchar_t* s);
// Accepts braces and either case, with leading and trailing blanks; nil for anything else.
ON_UUID ON_UuidFromString(const wchar_t* s);
ON_UUID ON_UuidFromString(const char* s);

bool operator==(const ON_UUID& a, const ON_UUID& b);
bool operator!=(const ON_UUID& a, const ON_UUID& b);
// The platform's field-wise order (ON_UuidCompare), so std::map and std::set
// take ids as keys without a comparator.
inline bool operator<(const ON_UUID& a, const ON_UUID& b) { return ON_UuidCompare(a, b) < 0; }

// Byte-wise less-than for std::map / std::set keyed by ids: the order of
// ON_UuidCompareBytes, inline, since every step of every lookup compares.
struct ON_UuidByteLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const {
    std::uint64_t a0, b0;
    std::memcpy(&a0, &a, 8);
    std::memcpy(&b0, &b, 8);
    if (a0 != b0) return __builtin_bswap64(a0) < __builtin_bswap64(b0);
    std::memcpy(&a0, reinterpret_cast<const unsigned char*>(&a) + 8, 8);
    std::memcpy(&b0, reinterpret_cast<const unsigned char*>(&b) + 8, 8);
    return __builtin_bswap64(a0) < __builtin_bswap64(b0);
  }
};
// Field-wise less-than, where the platform's own ordering is wanted.
struct ON_UuidFieldLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) < 0; }
};
