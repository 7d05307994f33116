#pragma once
// The history-recording hint: when it shows, and what it draws over the
// active view (a purple glow along the bottom and right edges and a badge in
// the bottom-right corner).
#include "win_gdiplus.h"

namespace vorlane::commands {

// The smallest view client area (pixels, both sides) the hint is placed on.
inline constexpr int kHistoryHintMinViewSize = 46;
// Depth of the glow along the bottom and right edges (pixels).
inline constexpr float kHistoryHintGlowDepth = 5.0f;

// Whether the hint shows, from one idle pass or timer tick to the next. A
// hint raised by the record-next-command flag stays up for the whole command
// that consumed it, and goes when that command ends.
class HistoryHintState {
 public:
  // depth: the host's command nesting depth; recording: history recording is
  // on; armed: the next command records history; hintSetting: the user's
  // history_hint_enabled.
  bool Update(int depth, bool recording, bool armed, bool hintSetting);

 private:
  bool m_armedBeforeCommand = false;
  bool m_armedForCommand = false;
  int m_lastDepth = 0;
};

// Both sides at least kHistoryHintMinViewSize.
bool HistoryHintFitsView(int width, int height);

// Draws the glow and the badge with `text` into r (float pixels).
void DrawHistoryHintContent(Gdiplus::Graphics& g, const Gdiplus::RectF& r, const wchar_t* text);

// The badge's rectangle for a measured text size, kept inside the text area
// of r (never left of or above it).
Gdiplus::RectF HistoryHintBadgeRect(const Gdiplus::RectF& r, float textWidth, float textHeight);

// The last decision of UpdateHistoryRecordingHint.
bool IsHistoryRecordingHintWanted();

}  // namespace vorlane::commands
