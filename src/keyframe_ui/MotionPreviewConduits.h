#pragma once
// The viewport previews of the motion commands: the exploded-view (BZ1)
// preview in the Object and BoundingBox modes, the move (YD1) preview and
// the GD1 follower labels. Each is one static conduit, enabled when the
// plug-in's static objects are built; each tests its own conditions at every
// redraw and draws nothing without a manager.
#include <vector>

#include "rhinoSdk.h"

class AnimationManager;

namespace vorlane::commands::ui {

// The ids whose previews may stand for the object being drawn, in order:
// the object, then the source its "Tamsorin.ProxySourceId" names (no nil
// ids, no repeats).
void PreviewCandidates(const CRhinoObject& object, std::vector<ON_UUID>& ids);

// The object's BZ1 (kind 4) or YD1 (kind 7) track exists, is enabled and has content.
bool HasActivePositionTrack(const AnimationManager& manager, const ON_UUID& id, int kind);

// "A", "B", ... "Z", "AA", "AB", ...: the letters of i + 1 in bijective
// base 26; "?" for a negative index.
ON_wString LabelFromIndex(int index);
// "x,y,z" read as three numbers; false for an empty text, fewer numbers or an invalid point.
bool ParseCommaTriple(const wchar_t* text, ON_3dPoint& point);

}  // namespace vorlane::commands::ui
