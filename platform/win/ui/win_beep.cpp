/*
 * Counts MessageBeep calls and keeps the latest type under one mutex; TakeBeepCount reads and
 * zeroes the count under a single lock, while the type stays.
 */
#include "win_beep.h"

#include <mutex>

namespace {

std::mutex g_beepMutex;
int g_beepCount = 0;
UINT g_lastBeepType = 0xFFFFFFFEu;

}  // namespace

BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> lock(g_beepMutex);
  ++g_beepCount;
  g_lastBeepType = type;
  return TRUE;
}

namespace vorlane::win {

int TakeBeepCount() {
  std::lock_guard<std::mutex> lock(g_beepMutex);
  const int count = g_beepCount;
  g_beepCount = 0;
  return count;
}

UINT LastBeepType() {
  std::lock_guard<std::mutex> lock(g_beepMutex);
  return g_lastBeepType;
}

}  // namespace vorlane::win
