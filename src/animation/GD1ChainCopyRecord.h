#pragma once
// Which document objects are a GD1 track's chain copies. The chain tells its
// own copies by what it recorded: the copy list the manager keeps under the
// track id (PlaybackPass::GD1ChainCopies) and, for a document just read or a
// copy an undo put back, the mark of its own id that the chain wrote when it
// made the copy (common/MadeObjectMark.h). A user's copy of a chain copy
// inherits every "Tamsorin.GD1.*" string but has an id of its own: it is the
// user's object, and the chain never moves, reuses or deletes it. A copy
// written before copies carried the mark is still told by its track string,
// as such documents were; the chain marks it when it takes it over.
#include <vector>

#include "on_uuid.h"

class CRhinoObject;

inline constexpr wchar_t kGD1TrackIdKey[] = L"Tamsorin.GD1.TrackId";

enum class GD1CopyMark {
  NotACopy,  // no copy of the track, or a user's copy of one
  Recorded,  // listed under the track, or carrying its own id
  Unmarked,  // a copy of a document written before copies carried the mark
};

// How the object stands to the track's chain; `recorded` is the track's copy
// list (null when the manager has none for it).
GD1CopyMark GD1ChainCopyMark(const CRhinoObject& object, const ON_UUID& trackId, const std::vector<ON_UUID>* recorded);
// A chain copy of the track, recorded or unmarked.
bool IsGD1ChainCopyOf(const CRhinoObject& object, const ON_UUID& trackId, const std::vector<ON_UUID>* recorded);
