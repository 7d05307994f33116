// The speed-curve page in vorlane-host, driven as a user drives it: a box
// keyed at 0 s and 4 s, its clip opened with QX1, the curve edited in the
// graph editor and the key fields, the view zoomed and panned, the curve
// area resized, the document saved and reopened, and the dark theme.
// Positions come from the page's layout rules and the editor's own mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "speedcurve/SpeedCurveView.h"
#include "win_gdiplus.h"

namespace vorlane::host::test {
namespace {

// The page's layout: a 12 px margin, the 34 px tangent strip and 8 px below
// it, then the editor at its default 160 px height; the fields' row 18 px
// below the editor.
constexpr int kMargin = 12;
constexpr int kEditorTop = kMargin + 34 + 8;
constexpr int kEditorHeight = 160;
constexpr int kTimeField = 3464;
constexpr int kLinearButton = 3478;
constexpr int kThemeButton = 3108;

constexpr Rgb kAccent{40, 120, 230};
constexpr Rgb kKeyFill{245, 245, 245};

// The macro lines that key a box at 0 s and at 4 s, 10 units apart along X,
// and open the page on its clip.
std::vector<std::string> OpenPageOnKeyedBox() {
  return {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4", "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1",
          std::string("OpenPanel ") + kInspectorTabId, "TMN_Seek 2", "Wait 100"};
}

class Picture {
 public:
  explicit Picture(const std::string& path) : m_image(std::make_unique<Gdiplus::Bitmap>(Wide(path).c_str())) {}
  bool Ok() const { return m_image->GetLastStatus() == Gdiplus::Ok; }
  int Width() const { return static_cast<int>(m_image->GetWidth()); }
  Rgb At(int x, int y) const {
    Gdiplus::Color c;
    m_image->GetPixel(x, y, &c);
    return {c.GetR(), c.GetG(), c.GetB()};
  }
  // Whether a pixel within `radius` of (x, y) is within `tolerance` of the colour in every channel.
  bool Near(int x, int y, Rgb colour, int radius = 2, int tolerance = 40) const {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const Rgb p = At(x + dx, y + dy);
        if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
            std::abs(p.b - colour.b) <= tolerance)
          return true;
      }
    return false;
  }
  // Whether a pixel within `radius` of (x, y) is green: the curve, whatever anti-aliasing did to it.
  bool NearCurve(int x, int y, int radius = 2) const {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        if (IsCurve(At(x + dx, y + dy))) return true;
    return false;
  }
  // The middle of the green run in column x between y0 and y1; -1 without one.
  double CurveY(int x, int y0, int y1) const {
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
      if (IsCurve(At(x, y))) {
        if (first < 0) first = y;
        last = y;
      }
    return first < 0 ? -1.0 : (first + last) / 2.0;
  }
  static bool IsCurve(Rgb p) { return p.g > 100 && p.g > p.r + 50 && p.g > p.b + 50; }

 private:
  std::unique_ptr<Gdiplus::Bitmap> m_image;
};

// The editor's plot and view in panel coordinates, for a panel of the given
// width, with the view the page resets to (t 0..1, values -0.1..1.1 for keys
// within 0..1) unless given.
struct EditorGeometry {
  SpeedCurvePlotRect plot;
  SpeedCurveView view;
  int offsetY = 0;
  explicit EditorGeometry(int panelWidth, int editorHeight = kEditorHeight) {
    plot = SpeedCurvePlotFromClient(panelWidth - 2 * kMargin, editorHeight);
    plot.left += kMargin;
    plot.right += kMargin;
    plot.top += kEditorTop;
    plot.bottom += kEditorTop;
    view.SetView(0.0, 1.0, -0.1, 1.1);
  }
  int X(double t) const { return view.MapTToX(plot, t); }
  int Y(double v) const { return view.MapValueToY(plot, v); }
  std::string Point(double t, double v) const { return std::to_string(X(t)) + "," + std::to_string(Y(v)); }
};

double BoxMinX(const std::string& listRest) {
  const size_t at = listRest.find("bbox=(");
  return at == std::string::npos ? NAN : std::stod(listRest.substr(at + 6));
}

class SpeedCurvePageHost : public HostMacroTest {
 protected:
  std::string Shot(const std::string& name) const { return dir.File(name + ".png"); }
  std::string SnapshotLine(const std::string& name) const { return std::string("Snapshot ") + kInspectorTabId + " " + Shot(name); }
  std::string Panel(const std::string& rest) const { return std::string(kInspectorTabId) + " " + rest; }
};

TEST_F(SpeedCurvePageHost, ShowsTheIdentityCurveKeysPlayheadAndLabels) {
  std::vector<std::string> macros = OpenPageOnKeyedBox();
  macros.push_back(SnapshotLine("identity"));
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const Picture shot(Shot("identity"));
  ASSERT_TRUE(shot.Ok());
  const EditorGeometry g(shot.Width());
  // The identity line in the curve colour, away from the keys and the playhead.
  for (double t : {0.2, 0.35, 0.7, 0.85}) EXPECT_TRUE(shot.NearCurve(g.X(t), g.Y(t))) << t;
  // Keys at both ends: a light fill, the selected first key ringed in the accent colour.
  EXPECT_TRUE(shot.Near(g.X(0), g.Y(0), kKeyFill, 1, 8));
  EXPECT_TRUE(shot.Near(g.X(1), g.Y(1), kKeyFill, 1, 8));
  EXPECT_TRUE(shot.Near(g.X(0) + 9, g.Y(0), kAccent, 1));
  // The playhead at 2 s of the 0..4 s range, the middle of the plot, over its whole height.
  EXPECT_TRUE(shot.Near(g.X(0.5), g.plot.top + 4, kAccent, 1));
  EXPECT_TRUE(shot.Near(g.X(0.5), g.Y(0.9), kAccent, 1));
  // Grid labels: dark text below the plot at its left edge and in the value column at 0.5.
  EXPECT_TRUE(shot.Near(g.X(0), g.plot.bottom + 8, Rgb{0, 0, 0}, 5, 90));
  EXPECT_TRUE(shot.Near(g.plot.left - 20, g.Y(0.5), Rgb{0, 0, 0}, 5, 90));
  EXPECT_FALSE(shot.NearCurve(g.X(0.25), g.Y(0.75), 3));  // nothing drawn off the line
}

TEST_F(SpeedCurvePageHost, EditsReachTheTrackAndSurviveSaveAndOpen) {
  // Double-click the middle of the line to add a key, drag it down to 0.2,
  // then seek: the box is short of the middle. Type 1 s into the time field
  // and Tab out, make the key linear, save and reopen.
  const EditorGeometry g(560);
  const std::string file = dir.File("eased.3dm");
  std::vector<std::string> macros = OpenPageOnKeyedBox();
  const std::vector<std::string> edits = {
      "Click " + Panel("double:" + g.Point(0.5, 0.5)), "Wait 50", "Drag " + Panel(g.Point(0.5, 0.5) + " " + g.Point(0.5, 0.2)),
      "TMN_Seek 2", "List", SnapshotLine("eased"),
      "Click " + Panel(std::to_string(kTimeField)), "Type " + Panel("1"), "Key " + Panel("Tab"), "TMN_Seek 2", "List",
      "Click " + Panel(std::to_string(kLinearButton)), "TMN_Seek 2", "List", SnapshotLine("linear"),
      // The reload selects the first key: select it before comparing pictures.
      "Click " + Panel(g.Point(0, 0)), SnapshotLine("saved"),
      "Save " + file, "Open " + file, "Vorlane", "Wait 300", "QX1", std::string("OpenPanel ") + kInspectorTabId, "TMN_Seek 2",
      "Wait 100", "List", SnapshotLine("reopened")};
  macros.insert(macros.end(), edits.begin(), edits.end());
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 4u) << run.out;

  // Lowered to 0.2 of the range: at 2 s the clip plays 0.8 s, the box sits at 2.
  EXPECT_NEAR(BoxMinX(lists[0]), 2.0, 0.15) << lists[0];
  const Picture eased(Shot("eased"));
  ASSERT_TRUE(eased.Ok());
  EXPECT_TRUE(eased.Near(g.X(0.5), g.Y(0.2), kKeyFill, 1, 8));
  EXPECT_GT(eased.CurveY(g.X(0.3), g.plot.top, g.plot.bottom), g.Y(0.3));  // the curve runs below the diagonal

  // The key moved to 1 s (t 0.25) with its value; the box moved on.
  EXPECT_NE(BoxMinX(lists[1]), BoxMinX(lists[0])) << lists[1];
  // Linear tangents: from (1 s, 0.8 s) straight to (4 s, 4 s), 2 s plays 0.8 + 3.2 / 3 s.
  EXPECT_NEAR(BoxMinX(lists[2]), 10.0 * (0.8 + 3.2 / 3.0) / 4.0, 0.05) << lists[2];
  const Picture linear(Shot("linear"));
  ASSERT_TRUE(linear.Ok());
  EXPECT_TRUE(linear.Near(g.X(0.25), g.Y(0.2), kKeyFill, 1, 8));
  EXPECT_TRUE(linear.NearCurve(g.X(0.625), g.Y(0.6)));  // on the straight segment

  // Saved and reopened: the same place at 2 s and the same plot, pixel for pixel.
  EXPECT_EQ(lists[3], lists[2]);
  const Picture saved(Shot("saved")), reopened(Shot("reopened"));
  ASSERT_TRUE(saved.Ok() && reopened.Ok());
  int differing = 0;
  for (int y = g.plot.top - 12; y < g.plot.bottom + 12; ++y)
    for (int x = g.plot.left - 12; x < g.plot.right + 12; ++x) {
      const Rgb a = saved.At(x, y), b = reopened.At(x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

TEST_F(SpeedCurvePageHost, WheelZoomsMiddleDragPansAndTheSplitterResizes) {
  const EditorGeometry g(560);
  const int panX = 40;
  std::vector<std::string> macros = OpenPageOnKeyedBox();
  const int splitterY = kEditorTop + kEditorHeight + 5;
  const std::vector<std::string> steps = {
      SnapshotLine("before"),
      "Wheel " + Panel(g.Point(0.5, 0.5) + " 240"), SnapshotLine("zoomed"),
      "Drag " + Panel("middle:" + g.Point(0.5, 0.5) + " " + std::to_string(g.X(0.5) + panX) + "," + std::to_string(g.Y(0.5))),
      SnapshotLine("panned"),
      "Drag " + Panel("280," + std::to_string(splitterY) + " 280," + std::to_string(splitterY + 30)), SnapshotLine("taller")};
  macros.insert(macros.end(), steps.begin(), steps.end());
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // Two notches zoom in about the cursor: both spans scale by 0.81.
  EditorGeometry zoom(560);
  zoom.view.ZoomAt(zoom.plot, zoom.X(0.5), zoom.Y(0.5), 2);
  const Picture zoomed(Shot("zoomed"));
  ASSERT_TRUE(zoomed.Ok());
  EXPECT_TRUE(zoomed.NearCurve(zoom.X(0.3), zoom.Y(0.3)));
  const Picture before(Shot("before"));
  ASSERT_TRUE(before.Ok());
  EXPECT_TRUE(before.Near(g.X(0) + 9, g.Y(0), kAccent, 1)) << "the selected first key";
  EXPECT_FALSE(zoomed.Near(g.X(0) + 9, g.Y(0), kAccent, 1)) << "the first key left the view";
  // The middle-button drag moves the content with the cursor.
  const Picture panned(Shot("panned"));
  ASSERT_TRUE(panned.Ok());
  EXPECT_TRUE(panned.NearCurve(zoom.X(0.3) + panX, zoom.Y(0.3)));
  EXPECT_FALSE(panned.NearCurve(zoom.X(0.3), zoom.Y(0.3), 1));
  // Dragging the curve splitter 30 px down makes the editor 30 px taller:
  // the playhead (panned with the content) ends 30 px lower.
  const Picture taller(Shot("taller"));
  ASSERT_TRUE(taller.Ok());
  const EditorGeometry tall(560, kEditorHeight + 30);
  EXPECT_TRUE(taller.Near(g.X(0.5) + panX, tall.plot.bottom + 5, kAccent, 1)) << "the playhead's tip at the new plot bottom";
  EXPECT_FALSE(panned.Near(g.X(0.5) + panX, tall.plot.bottom + 5, kAccent, 1));
  EXPECT_TRUE(panned.Near(g.X(0.5) + panX, g.plot.bottom + 5, kAccent, 1));
}

TEST_F(SpeedCurvePageHost, TheDarkThemeUsesTheDarkPalette) {
  // The timeline's theme button switches the theme; the open page follows on its next tick.
  std::vector<std::string> macros = OpenPageOnKeyedBox();
  macros.insert(macros.begin() + 10, std::string("Click ") + kTimelineTabId + " " + std::to_string(kThemeButton));
  macros.push_back(SnapshotLine("dark"));
  const HostRun run = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const Picture dark(Shot("dark"));
  ASSERT_TRUE(dark.Ok());
  const EditorGeometry g(dark.Width());
  EXPECT_TRUE(dark.Near(4, 700, Rgb{45, 45, 45}, 0, 0)) << "page background";
  EXPECT_TRUE(dark.Near(g.plot.left + 3, g.plot.top + 3, Rgb{45, 45, 45}, 0, 6)) << "editor background";
  EXPECT_TRUE(dark.Near(g.X(0.25), g.plot.top + 3, Rgb{60, 60, 60}, 0, 0)) << "grid line";
  EXPECT_TRUE(dark.NearCurve(g.X(0.3), g.Y(0.3)));
}

}  // namespace
}  // namespace vorlane::host::test
