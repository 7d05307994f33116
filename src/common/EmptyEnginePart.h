#pragma once
// The document part of a constraint engine while its records are not kept:
// a versioned anonymous chunk holding the engine's one switch and one zero
// count per record list. Both engines store their parts in this shape.
class ON_BinaryArchive;

namespace vorlane::constraints {

bool WriteEmptyEnginePart(ON_BinaryArchive& archive, int major, int minor, bool flag, int listCount);
// Reads a part of major version 1; listsForMinor gives how many record lists
// the stored minor version holds. False (the flag untouched) for another
// major version, a failed read, or any list that holds records.
bool ReadEmptyEnginePart(ON_BinaryArchive& archive, int (*listsForMinor)(int minor), bool& flag);

}  // namespace vorlane::constraints
