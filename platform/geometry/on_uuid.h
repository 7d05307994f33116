#pragma once
// ON_UUID: the 16-byte layout of the Windows GUID record. The first three
// fields are stored in native (little-endian) order, so the byte-wise order of
// the 16 bytes differs from the field-wise order of ON_UuidCompare.
#include "on_defines.h"

struct ON_UUID {
  ON__UINT32 Data1;
  ON__UINT16 Data2;
  ON__UINT16 Data3;
  ON__UINT8 Data4[8];
};
static_assert(sizeof(ON_UUID) == 16, "ON_UUID must be 16 bytes");

extern const ON_UUID ON_nil_uuid;

// A fresh random (version 4) id.
ON_UUID ON_CreateUuid();
bool ON_CreateUuid(ON_UUID& uuid);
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
// ON_UuidCompare's field-wise order, so std::map and std::set take ids as keys.
bool operator<(const ON_UUID& a, const ON_UUID& b);

// Byte-wise less-than for std::map / std::set keyed by ids.
struct ON_UuidByteLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompareBytes(a, b) < 0; }
};
// Field-wise less-than, where the platform's own ordering is wanted.
struct ON_UuidFieldLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) < 0; }
};
