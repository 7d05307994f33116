#pragma once
// How the timeline asks the shell to select a clip at its next idle step
// (after an undo or redo typed in the panel). The shell installs the request
// when it loads and clears it when it unloads; without one the request is
// dropped.
#include "on_uuid.h"

using TimelineClipSelectionRequest = void (*)(const ON_UUID& clipId);
void SetTimelineClipSelectionRequest(TimelineClipSelectionRequest request);
// Passes the clip id to the installed request; false when none is installed.
bool RequestTimelineClipSelection(const ON_UUID& clipId);
