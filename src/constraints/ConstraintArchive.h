#pragma once
// The primitives of the constraint part: each writes or reads one field and
// gives false at the first failure. Readers of a counted list append items
// as they arrive and refuse a count above the bound or above what the bytes
// left in the chunk can hold, so a damaged count never sizes an allocation.
#include <vector>

#include "on_point.h"
#include "on_uuid.h"
#include "on_xform.h"

class ON_BinaryArchive;

namespace vorlane::constraints {

// The most records or items one stored list may hold.
constexpr int kMaxStoredCount = 0x100000;

bool WritePoint(ON_BinaryArchive& archive, const ON_3dPoint& point);
bool ReadPoint(ON_BinaryArchive& archive, ON_3dPoint& point);
bool WriteVector(ON_BinaryArchive& archive, const ON_3dVector& vector);
bool ReadVector(ON_BinaryArchive& archive, ON_3dVector& vector);
// Sixteen doubles, row by row; a failed read leaves the identity.
bool WriteXform(ON_BinaryArchive& archive, const ON_Xform& xform);
bool ReadXform(ON_BinaryArchive& archive, ON_Xform& xform);
// An int count (0 first); false when it cannot be read, is negative, is
// above maximum, or would need more than the bytes left at itemBytes each.
bool ReadCount(ON_BinaryArchive& archive, int& count, int maximum, int itemBytes);

}  // namespace vorlane::constraints
