#pragma once
// A look at each popup menu as it is tracked, before the answer is taken:
// tests read its items (ids, texts, check marks, submenus) through the menu
// functions while it exists. Runs on the thread that tracks the menu.
#include <functional>

#include "win_user.h"

namespace vorlane::win {

// `at` is where the menu opens (screen coordinates), `flags` the TPM_* flags.
using PopupMenuProbe = std::function<void(HMENU menu, UINT flags, POINT at)>;
// Replaces the probe; an empty one removes it.
void SetPopupMenuProbe(PopupMenuProbe probe);

namespace detail {
void ProbePopupMenu(HMENU menu, UINT flags, int x, int y);
}

}  // namespace vorlane::win
