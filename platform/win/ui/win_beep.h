#pragma once
// The system beep. Nothing is heard in the stand-in; each call is counted,
// so callers can be checked.
#include "win_user.h"

// MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or
// 0xFFFFFFFF.
BOOL MessageBeep(UINT type);

namespace vorlane::win {

// Beeps since the last call, of every type; the count starts again at 0.
int TakeBeepCount();
// The type of the last beep, or 0xFFFFFFFE when there was none.
UINT LastBeepType();

}  // namespace vorlane::win
