/*
 * Keeps one process-wide probe behind a mutex and runs a copy of it after unlocking, so a probe
 * may itself call SetPopupMenuProbe without deadlocking.
 */
#include "win_menu_probe.h"

#include <mutex>

namespace {
std::mutex g_probeMutex;
vorlane::win::PopupMenuProbe g_probe;
}  // namespace

namespace vorlane::win {

void SetPopupMenuProbe(PopupMenuProbe probe) {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  g_probe = std::move(probe);
}

namespace detail {

void ProbePopupMenu(HMENU menu, UINT flags, int x, int y) {
  PopupMenuProbe probe;
  {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    probe = g_probe;
  }
  if (probe) probe(menu, flags, POINT{x, y});
}

}  // namespace detail
}  // namespace vorlane::win
