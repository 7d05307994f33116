#pragma once
// The timeline's theme: where the chosen theme is kept (timeline_ui.ini),
// which icon of a light/dark pair applies, the history-hint icons, taking
// the visual style off a scroll bar, and the hook through which the shell
// re-themes its two companion panels. UI thread only.
#include <vector>

#include "afxwin.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationTrack;
class CAddKeyButton;

// "<application data>/Tamsorin/timeline_ui.ini"; the Tamsorin folder is
// created when missing. Empty when the application-data folder is unknown:
// the theme is then neither read nor written (light).
ON_wString TimelineUiIniPath();
// [timeline] theme of that file is 1. A missing file or key, or any other
// value, is light.
bool ReadTimelineTheme();
// Writes [timeline] theme "1" for mode 1, else "0"; a failed write is ignored.
void WriteTimelineTheme(int mode);

// The dark id while the theme mode is 1, else the light id.
UINT ThemedResourceId(UINT lightId, UINT darkId);
// The checked image of the history-hint button for the current theme.
UINT HistoryHintCheckedIconId();
// Installs the hint button's two-state icons (unchecked image normal and on
// hover, checked image when checked); false, changing nothing, when neither
// image loads.
bool SetHistoryHintIcons(CAddKeyButton& button);

// Takes the window's visual style away (it then paints with the colours its
// parent answers to WM_CTLCOLORSCROLLBAR) and redraws it; nothing for a
// handle that is not a window.
void RemoveVisualStyle(HWND window);

// The object ids in the user string "Tamsorin.GravitySim.KinematicIds" of the
// track's object in the active document; empty without a document, or when
// the object is missing or deleted.
void ReadGravitySimKinematicIds(const AnimationTrack& track, std::vector<ON_UUID>& ids);
