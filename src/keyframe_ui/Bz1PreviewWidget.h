#pragma once
// The exploded-view preview button over the active view's top-right corner:
// shown while the animation has an enabled BZ1 track with content, it reads
// "Edit Mode" in the Document preview mode and "Fast Mode" in the Object and
// BoundingBox modes; a click switches between Document and Object. The idle
// step keeps it in step (UpdateBz1PreviewWidget); unload destroys it.
#include "rhinoSdk.h"
#include "win_ui.h"

class AnimationManager;

void UpdateBz1PreviewWidget();
void DestroyBz1PreviewWidget();

// Whether the manager's track list holds an enabled BZ1Position track (the list holds tracks with content).
bool HasEnabledBZ1Track(const AnimationManager& manager);
// The click: Document -> Object, any other mode -> Document; the pass runs
// once at the current time. Nothing without a manager or an enabled BZ1 track.
void ToggleBz1PreviewMode();
// The widget's window, or null when there is none (tests and the idle step).
HWND Bz1PreviewWidgetWindow();
