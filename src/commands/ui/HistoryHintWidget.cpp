/*
 * Decides whether the history recording hint is wanted and draws its content. Each
 * UpdateHistoryRecordingHint call passes the command depth, the recording state and the setting to
 * one persistent HistoryHintState, stores the answer in g_wanted and hands it to
 * ShowHistoryRecordingHint. The drawing function is separate from this state: it paints two glow
 * strips and a text badge into whatever rectangle it is given.
 */
#include "commands/ui/HistoryHintWidget.h"

#include <algorithm>
#include <cwchar>

#include "animation/WatcherServices.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "commands/ui/HistoryHint.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

namespace {
const Gdiplus::Color kPurple(255, 166, 0, 255);
// Same RGB as kPurple with zero alpha, so the gradients fade out without changing hue.
const Gdiplus::Color kPurpleClear(0, 166, 0, 255);
const Gdiplus::Color kWhite(255, 255, 255, 255);
constexpr float kTextInset = 8.0f;

HistoryHintState g_state;
bool g_wanted = false;
}  // namespace

// The state depends on the previous call, so calls must follow the command depth in order. Armed
// at depth 0 and then depth 1 with the flag already off still gives a hint, which lasts until the
// depth returns to 0. A nested command, going from 1 to 2, is not a new start.
bool HistoryHintState::Update(int depth, bool recording, bool armed, bool hintSetting) {
  const bool inCommand = depth > 0;
  if (!inCommand) {
    m_armedBeforeCommand = armed;
    m_armedForCommand = false;
  } else {
    if (m_lastDepth < 1) {  // a command has just started: it consumes the armed flag
      m_armedForCommand = m_armedBeforeCommand;
      m_armedBeforeCommand = false;
    }
    if (armed) m_armedForCommand = true;
  }
  m_lastDepth = depth;
  // The setting only masks the answer; the tracking above goes on while it is off.
  return hintSetting && (recording || armed || m_armedForCommand);
}

bool HistoryHintFitsView(int width, int height) {
  return width >= kHistoryHintMinViewSize && height >= kHistoryHintMinViewSize;
}

Gdiplus::RectF HistoryHintBadgeRect(const Gdiplus::RectF& r, float textWidth, float textHeight) {
  const Gdiplus::RectF area(r.X + kTextInset, r.Y + kTextInset, r.Width - kHistoryHintGlowDepth - 2 * kTextInset,
                            r.Height - kHistoryHintGlowDepth - 2 * kTextInset);
  const float right = area.X + area.Width, bottom = area.Y + area.Height;
  Gdiplus::RectF b(right - textWidth - 12.0f, bottom - textHeight - 4.0f, textWidth + 12.0f, textHeight + 4.0f);
  // The badge sits at the bottom right unless it is too large. In an area from 8 to 108, a text
  // 120 wide makes a badge 132 wide: x would be -24, becomes 8, and the second test keeps it at 8.
  // The badge then runs over on the right, and the start of the text stays in place.
  b.X = std::max(b.X, area.X);
  b.Y = std::max(b.Y, area.Y);
  if (b.X + b.Width > right) b.X = std::max(area.X, right - b.Width);
  if (b.Y + b.Height > bottom) b.Y = std::max(area.Y, bottom - b.Height);
  return b;
}

void DrawHistoryHintContent(Gdiplus::Graphics& g, const Gdiplus::RectF& r, const wchar_t* text) {
  g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
  const float d = kHistoryHintGlowDepth;
  // Bottom glow: opaque at the right end, fading to nothing at the left.
  Gdiplus::LinearGradientBrush bottom(Gdiplus::PointF(r.X + r.Width, r.Y), Gdiplus::PointF(r.X, r.Y), kPurple, kPurpleClear);
  g.FillRectangle(&bottom, r.X, r.Y + r.Height - d, r.Width, d);
  // Right glow: opaque at the bottom, fading upwards.
  Gdiplus::LinearGradientBrush side(Gdiplus::PointF(r.X, r.Y + r.Height), Gdiplus::PointF(r.X, r.Y), kPurple, kPurpleClear);
  g.FillRectangle(&side, r.X + r.Width - d, r.Y, d, r.Height);

  const wchar_t* shown = text ? text : L"";
  const INT length = static_cast<INT>(std::wcslen(shown));
  Gdiplus::Font font(L"Microsoft YaHei UI", 14.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  Gdiplus::StringFormat measureFormat;
  measureFormat.SetAlignment(Gdiplus::StringAlignmentNear);
  measureFormat.SetLineAlignment(Gdiplus::StringAlignmentNear);
  measureFormat.SetTrimming(Gdiplus::StringTrimmingNone);
  measureFormat.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
  Gdiplus::RectF measured;
  // A layout box of zero size sets no limit, so the full single-line extent is measured.
  g.MeasureString(shown, length, &font, Gdiplus::RectF(0, 0, 0, 0), &measureFormat, &measured);

  const Gdiplus::RectF badge = HistoryHintBadgeRect(r, measured.Width, measured.Height);
  Gdiplus::SolidBrush fill(kPurple);
  g.FillRectangle(&fill, badge);
  Gdiplus::StringFormat drawFormat;
  drawFormat.SetAlignment(Gdiplus::StringAlignmentNear);
  drawFormat.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  drawFormat.SetTrimming(Gdiplus::StringTrimmingNone);
  drawFormat.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
  Gdiplus::SolidBrush ink(kWhite);
  // Takes back half of the badge's 12 by 4 padding on each side; the max calls prevent a negative
  // size.
  const Gdiplus::RectF textBox(badge.X + 6.0f, badge.Y + 2.0f, std::max(0.0f, badge.Width - 12.0f), std::max(0.0f, badge.Height - 4.0f));
  g.DrawString(shown, length, &font, textBox, &drawFormat, &ink);
}

// Reports the last decision, whether or not an overlay exists.
bool IsHistoryRecordingHintWanted() { return g_wanted; }

}  // namespace vorlane::commands

void UpdateHistoryRecordingHint() {
  const int depth = RhinoApp().InCommand(false);
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  // Without an active document nothing counts as recording.
  const bool recording = doc && watcher_services::IsHistoryRecording(*doc);
  // The platform's documents have no record-next-command flag yet: never armed.
  const bool armed = false;
  vorlane::commands::g_wanted =
      vorlane::commands::g_state.Update(depth, recording, armed, PluginSettings::Instance().IsHistoryHintEnabled());
  ShowHistoryRecordingHint(vorlane::commands::g_wanted);
}

void ShowHistoryRecordingHint(bool show) {
  // The overlay covers the active view's window; the platform's views have
  // no window, so there is nothing to place it on and it stays destroyed.
  (void)show;
  DestroyHistoryRecordingHintWidget();
}
