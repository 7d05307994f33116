#pragma once
// A program's own answer to tracked popup menus, for tests that must see a
// menu before choosing from it (its items, their text and grey state, read
// with GetMenuItemCount, GetMenuStringW, GetMenuState and GetMenuItemID).
#include <functional>

#include "win_menu.h"

namespace vorlane::win {

// Asked by every TrackPopupMenu while set, before any queued answer (which
// then stays queued): the menu's handle in, the chosen command id out. 0
// dismisses; an id that names no item, a separator, a submenu or a greyed or
// disabled item counts as dismissed, as a click on it would. An empty
// function removes the chooser.
using PopupMenuChooser = std::function<UINT(HMENU menu)>;
void SetPopupMenuChooser(PopupMenuChooser chooser);

}  // namespace vorlane::win
