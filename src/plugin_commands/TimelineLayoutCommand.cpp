// TMN_TimelineLayout: where the open timeline panel shows things, in the
// client coordinates of its tab page (the coordinates of the host's Click,
// Drag and Snapshot of that panel), so a script or a test can aim at a key or
// the ruler through the panel's own time <-> pixel mapping instead of copying
// its layout. It changes nothing; its texts are not translated.
//
//   Timeline: view START END time T frame F timecode "TEXT"
//   Timeline: ruler LEFT TOP RIGHT BOTTOM playhead X
//   Timeline: row N "NAME" keys|clips LEFT TOP RIGHT BOTTOM playhead X [active]
//     (NAME with the escapes of List, so a name cannot add lines of its own)
//   Timeline: key N I X Y TIME [selected]          (a key of row N, index I)
//   Timeline: clip N I LEFT RIGHT START LENGTH      (a span of row N's clip bar)
//
// A playhead X of -1 means the widget draws no playhead line at that time.
#include "animation/AnimationManager.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineTimeAxis.h"

namespace {

// A child's client rectangle in the page's client coordinates.
CRect RectIn(const CWnd& page, const CWnd& child) {
  CRect r;
  child.GetWindowRect(&r);
  page.ScreenToClient(&r);
  return r;
}

void PrintRect(const CRect& r) { RhinoApp().Print(L" %d %d %d %d", r.left, r.top, r.right, r.bottom); }

class CCommandTMNTimelineLayout : public CRhinoCommand {
 public:
  ~CCommandTMNTimelineLayout() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"4E8B1C37-9D2A-4F65-8C0E-7A3B5D916E24"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_TimelineLayout"; }
  result RunCommand(const CRhinoCommandContext&) override { return PrintLayout(); }

 private:
  static result PrintLayout() {
    CAnimationTimelineDialog* panel = TamsorinPlugIn().GetTimelineDialog();
    if (!panel || !panel->m_hWnd || !::IsWindow(panel->m_hWnd)) {
      RhinoApp().Print(L"Timeline: the panel is not open.\n");
      return nothing;
    }
    // The tab page the host addresses: the panel's parent (the dock-bar frame), else the panel.
    CWnd* parent = panel->GetParent();
    const CWnd& page = parent && parent->m_hWnd ? *parent : static_cast<const CWnd&>(*panel);
    const double fps = timeline::EffectiveFrameRate(panel->Manager() ? panel->Manager()->GetFrameRate() : 30.0);
    const double now = panel->m_currentTime;
    CString timecode;
    if (panel->m_timecodeLabel.m_hWnd) panel->m_timecodeLabel.GetWindowText(timecode);
    RhinoApp().Print(L"Timeline: view %.6f %.6f time %.6f frame %d timecode \"%ls\"\n", panel->m_viewStart,
                     panel->m_viewEnd, now, timeline::DisplayFrameNumber(now, fps),
                     static_cast<const wchar_t*>(timecode));
    if (panel->m_ruler.m_hWnd) {
      const CRect ruler = RectIn(page, panel->m_ruler);
      RhinoApp().Print(L"Timeline: ruler");
      PrintRect(ruler);
      RhinoApp().Print(L" playhead %d\n", ruler.left + panel->m_ruler.TimeToX(panel->m_ruler.GetScrubTime()));
    }
    int n = 0;
    for (const auto& row : panel->m_rows) {
      ++n;
      if (!row) continue;
      const bool active = row->trackId == panel->ActiveTrackId();
      const CTimelineControlBase* widget = nullptr;
      const CKeyframeRangeBar* strip = nullptr;
      const CAnimationClipControl* bar = nullptr;
      if (row->kind == 0) {
        strip = active ? &panel->m_keyStrip : row->strip.get();
        widget = strip;
      } else {
        bar = active ? &panel->m_clipBar : row->clipBar.get();
        widget = bar;
      }
      ON_wString name;
      if (row->nameLabel && row->nameLabel->m_hWnd) {
        CString text;
        row->nameLabel->GetWindowText(text);
        name = static_cast<const wchar_t*>(text);
      }
      RhinoApp().Print(L"Timeline: row %d %ls %ls", n, ON_QuoteForOneLine(name.str()).c_str(),
                       row->kind == 0 ? L"keys" : L"clips");
      if (!widget || !widget->m_hWnd || !widget->IsWindowVisible()) {
        RhinoApp().Print(L" hidden%ls\n", active ? L" active" : L"");
        continue;
      }
      const CRect r = RectIn(page, *widget);
      PrintRect(r);
      const double shown = strip ? strip->GetCurrentTime() : bar->GetCurrentTime();
      RhinoApp().Print(L" playhead %d%ls\n", r.left + widget->TimeToX(shown), active ? L" active" : L"");
      if (strip) {
        for (int i = 0; i < strip->GetKeyCount(); ++i) {
          const double t = strip->GetKeyTime(i);
          RhinoApp().Print(L"Timeline: key %d %d %d %d %.6f%ls\n", n, i, r.left + strip->TimeToX(t),
                           (r.top + r.bottom) / 2, t, strip->IsKeySelected(i) ? L" selected" : L"");
        }
      } else {
        int i = 0;
        for (const CAnimationClipControl::ClipInfo& clip : bar->Clips()) {
          RhinoApp().Print(L"Timeline: clip %d %d %d %d %.6f %.6f\n", n, i++, r.left + bar->TimeToX(clip.start),
                           r.left + bar->TimeToX(clip.start + clip.length), clip.start, clip.length);
        }
      }
    }
    return success;
  }
} theTMNTimelineLayoutCommand;

}  // namespace
