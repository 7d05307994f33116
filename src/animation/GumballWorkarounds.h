#pragma once
// Free parts of the gumball workarounds of host version 8 and later: the
// gumball reset script and the purge of user data the host does not save.
#include <cstddef>

#include "on_uuid.h"

class CRhinoDoc;
class ON_Object;

// Runs the host's gumball reset on the single selected object (at most once
// every 0.25 s of the playback clock); the reason is only logged. Nothing on
// version 7 and earlier or with TMN_RHINO8_GUMBALL_AUTORESET off.
void RunGumballResetScript(const wchar_t* reason);
// Deletes every user data item of the object whose Archive() is false; the count deleted.
std::size_t PurgeNonArchivedUserData(ON_Object& object);
// The same on a copy of the object's attributes, written back when anything went.
void PurgeNonArchivedAttributeUserData(CRhinoDoc& doc, const ON_UUID& objectId);
