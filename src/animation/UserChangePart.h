#pragma once
// The user's unkeyed changes as the document stores them: U of "Where an
// object stands" (`StandingRecord.h`) for each object the user moved, turned
// or scaled by hand since the animation last posed it, and nothing else. P
// is not stored: it is the pose the animation applies at the saved time,
// which an Open derives again by a pass at that time. The part is written
// only while some object holds a change, so a document without one is
// stored as before.
//
// Layout, an anonymous chunk of version 1.0: a fixed id that tells the part
// from the other engine parts of the same chunk type and version, the count
// of records, then per record in the object ids' byte order: the object id,
// the change's 16 matrix entries row by row, its pivot (3 doubles), the time
// it began (a double) and how many host transforms it holds (an int, at
// least 1). Everything is kept exactly as stored, so what the reader takes
// writes back byte for byte; it refuses a record it could not write back so
// (a nil, repeated or unordered id, no transform, a matrix the record would
// not hold as a change, `IsReversibleTransform`, a pivot that is no point, a
// time before 0 or not a number) and a part with bytes left over.
//
// The record also knows whether the scene stands at rest (a Stop, no pass
// since: `AnimationManager::StandsAtRest`), which neither the time nor the
// objects tell; a scene saved so opens at rest, and an Undo after the Open
// gives it back at rest. Version 1.1 says so: the same layout, with no
// change at least, then a bool, true. It is written only while the scene
// stands at rest, so a document saved posed is stored as before.
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"

class ON_BinaryArchive;

// Writes the part; nothing at all when `changes` is empty and the scene does
// not stand at rest.
bool WriteUserChangePart(ON_BinaryArchive& archive, const UuidMap<UserChange>& changes, bool standsAtRest = false);
// Reads one part into `changes` and, when asked, whether the scene stood at
// rest; false (`changes` empty, not at rest) when the bytes are not such a
// part.
bool ReadUserChangePart(ON_BinaryArchive& archive, UuidMap<UserChange>& changes, bool* standsAtRest = nullptr);
