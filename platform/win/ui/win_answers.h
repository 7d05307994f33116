#pragma once
// The host's side of the queued answers (vorlane::win::QueueUiAnswer): what
// is still queued, taken off the queue, so that the host can say which
// answers no menu, message box or dialog used.
#include <string>
#include <vector>

namespace vorlane::win {

// The queued answers, oldest first; the queue is empty afterwards.
std::vector<std::wstring> TakeUiAnswers();

}  // namespace vorlane::win
