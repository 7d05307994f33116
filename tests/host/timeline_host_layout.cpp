/*
 * Reads the printed timeline layouts back into structs and answers questions about them.
 * SplitAtLayouts walks the output once, line by line, and fills the newest step: plain text goes
 * to its textBefore, "Timeline: " lines to its layout. Key and clip lines refer to a row by
 * number, so they attach only to rows already read. The position methods then use the view range
 * read from the same layout.
 */
#include "host/timeline_host_layout.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vorlane::host::test {

std::vector<double> LayoutRow::KeyTimes() const {
  std::vector<double> times;
  for (const LayoutKey& k : keyList) times.push_back(k.time);
  return times;
}

std::vector<int> LayoutRow::SelectedKeys() const {
  std::vector<int> selected;
  for (size_t i = 0; i < keyList.size(); ++i)
    if (keyList[i].selected) selected.push_back(static_cast<int>(i));
  return selected;
}

// The first match in printed order wins, so an empty name gives the first row. The pointer points
// into rows and lasts only while that vector is unchanged.
const LayoutRow* TimelineLayout::Row(const std::string& name) const {
  for (const LayoutRow& row : rows)
    if (row.name.compare(0, name.size(), name) == 0) return &row;
  return nullptr;
}

namespace {

// With left 100, right 326 and a view of 0 to 2, usable is 200 and t 0.5 gives 100 + 13 + 50 =
// 163. An empty view or a too narrow widget gives the left inset; times outside the view are not
// clamped.
int XOf(const PanelRect& r, double t, double v0, double v1) {
  const double usable = (r.right - r.left) - 26;
  if (!(v1 > v0) || usable <= 0) return r.left + 13;
  return r.left + 13 + static_cast<int>(std::lround((t - v0) / (v1 - v0) * usable));
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

int TimelineLayout::XOnRow(const LayoutRow& row, double t) const { return XOf(row.rect, t, viewStart, viewEnd); }
int TimelineLayout::XOnRuler(double t) const { return XOf(ruler, t, viewStart, viewEnd); }

std::vector<LayoutStep> SplitAtLayouts(const std::string& out) {
  // Starts with one step so that steps.back() is valid from the first line; empty output returns
  // that single blank step.
  std::vector<LayoutStep> steps(1);
  bool inLayout = false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const bool layoutLine = StartsWith(line, "Timeline: ");
    if (!layoutLine) {
      if (inLayout) steps.emplace_back();  // the text of the next step starts
      inLayout = false;
      steps.back().textBefore += line + "\n";
      continue;
    }
    if (StartsWith(line, "Timeline: view ")) {
      if (inLayout) steps.emplace_back();  // two layouts back to back
      inLayout = true;
    }
    TimelineLayout& l = steps.back().layout;
    char text[512] = {};
    // Four matches are enough because an empty timecode fails the last conversion.
    if (std::sscanf(line.c_str(), "Timeline: view %lf %lf time %lf frame %d timecode \"%511[^\"]\"", &l.viewStart,
                    &l.viewEnd, &l.time, &l.frame, text) >= 4) {
      l.timecode = text;
    } else if (std::sscanf(line.c_str(), "Timeline: ruler %d %d %d %d playhead %d", &l.ruler.left, &l.ruler.top,
                           &l.ruler.right, &l.ruler.bottom, &l.rulerPlayhead) == 5) {
    } else if (StartsWith(line, "Timeline: row ")) {
      LayoutRow row;
      // Taking the outermost quotes keeps quotes inside the name.
      const size_t q1 = line.find('"'), q2 = line.rfind('"');
      if (q1 != std::string::npos && q2 > q1) row.name = line.substr(q1 + 1, q2 - q1 - 1);
      std::istringstream rest(q2 == std::string::npos ? std::string() : line.substr(q2 + 1));
      std::string kind, word;
      rest >> kind;
      row.keys = kind == "keys";
      // No number after the kind means the row has no rectangle, which marks it hidden.
      if (!(rest >> row.rect.left)) {
        row.hidden = true;
      } else {
        rest >> row.rect.top >> row.rect.right >> row.rect.bottom >> word >> row.playhead;
      }
      row.active = line.find(" active") != std::string::npos && line.rfind(" active") + 7 == line.size();
      l.rows.push_back(row);
    } else if (StartsWith(line, "Timeline: key ")) {
      int n = 0, i = 0;
      LayoutKey k;
      // Printed row numbers count from 1, hence n - 1 below.
      if (std::sscanf(line.c_str(), "Timeline: key %d %d %d %d %lf", &n, &i, &k.x, &k.y, &k.time) == 5 && n >= 1 &&
          n <= static_cast<int>(l.rows.size())) {
        k.selected = line.find(" selected") != std::string::npos;
        l.rows[static_cast<size_t>(n - 1)].keyList.push_back(k);
      }
    } else if (StartsWith(line, "Timeline: clip ")) {
      int n = 0, i = 0;
      LayoutClip c;
      if (std::sscanf(line.c_str(), "Timeline: clip %d %d %d %d %lf %lf", &n, &i, &c.left, &c.right, &c.start,
                      &c.length) == 6 &&
          n >= 1 && n <= static_cast<int>(l.rows.size()))
        l.rows[static_cast<size_t>(n - 1)].clips.push_back(c);
    }
  }
  return steps;
}

std::string DumpsIn(const std::string& text) {
  const size_t at = text.find("=== TMN_DumpKeys ===");
  return at == std::string::npos ? std::string() : text.substr(at);
}

}  // namespace vorlane::host::test
