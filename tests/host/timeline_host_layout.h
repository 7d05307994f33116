#pragma once
// What TMN_TimelineLayout prints of the open timeline panel, read back: the
// view, the playhead, the ruler and every row with its keys and clips, in
// the panel's client coordinates. A run's output splits into the text before
// each printed layout and the layout itself, so a macro can frame its steps
// with layouts and a test can read each step's keys, dumps and places.
#include <string>
#include <vector>

namespace vorlane::host::test {

struct PanelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int MidY() const { return (top + bottom) / 2; }
};

struct LayoutKey {
  int x = 0, y = 0;
  double time = 0.0;
  bool selected = false;
};

struct LayoutClip {
  int left = 0, right = 0;
  double start = 0.0, length = 0.0;
};

struct LayoutRow {
  std::string name;
  bool keys = true;  // a keyframe strip (else a clip bar)
  bool hidden = false;
  bool active = false;
  PanelRect rect;
  int playhead = -1;  // where the widget's own time lies
  std::vector<LayoutKey> keyList;
  std::vector<LayoutClip> clips;
  std::vector<double> KeyTimes() const;
  std::vector<int> SelectedKeys() const;  // indices
};

struct TimelineLayout {
  double viewStart = 0.0, viewEnd = 0.0, time = 0.0;
  int frame = 0;
  std::string timecode;
  PanelRect ruler;
  int rulerPlayhead = -1;
  std::vector<LayoutRow> rows;
  // The row whose name label starts with the text; null when none.
  const LayoutRow* Row(const std::string& name) const;
  // The panel x of time t on a row's widget or on the ruler, by their own
  // mapping (13 px inset at both ends).
  int XOnRow(const LayoutRow& row, double t) const;
  int XOnRuler(double t) const;
};

struct LayoutStep {
  std::string textBefore;  // everything printed since the previous layout
  TimelineLayout layout;
};

// Every printed layout with the text before it; the text after the last
// layout is the last entry's textBefore with an empty layout (rows empty,
// viewEnd 0).
std::vector<LayoutStep> SplitAtLayouts(const std::string& out);

// The TMN_DumpKeys output in a text: from its first "=== TMN_DumpKeys ===" on.
std::string DumpsIn(const std::string& text);

}  // namespace vorlane::host::test
