#pragma once
// Objects the plug-in makes in a document (a GD1 chain's copies, a GD2
// preview proxy) carry their own id in "Tamsorin.MadeId", written when they
// are made. A user's copy of such an object inherits every user string, this
// one included, but has an id of its own: the mark then names another object
// and tells the copy as the user's, which the plug-in never moves, reuses or
// deletes as its own. Objects of documents written before the mark existed
// carry none (Unmarked): their makers tell them as they always did.
#include "on_uuid.h"

class ON_3dmObjectAttributes;

inline constexpr wchar_t kMadeIdKey[] = L"Tamsorin.MadeId";

enum class MadeMark {
  Own,       // the mark names the object itself
  UserCopy,  // the mark names another object: a user's copy
  Unmarked,  // no mark
};

MadeMark ReadMadeMark(const ON_3dmObjectAttributes& attributes, const ON_UUID& objectId);
// Marks attributes as those of the object with the id (the id a maker chose
// before adding the object, or the one the document gave it).
void WriteMadeMark(ON_3dmObjectAttributes& attributes, const ON_UUID& objectId);
