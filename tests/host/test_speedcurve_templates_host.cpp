// The speed-curve page's template library in vorlane-host, as a user drives
// it: saving a curve under a prompted name, the list with its folder header
// and card thumbnails, applying a template by double click, copy and paste
// through the clipboard, and the list's menu (rename, delete, open folder).
// The plug-in is loaded from a folder of links inside the test's own folder,
// so its library ("RAZaza/Animation curve" beside it) is the test's alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host_pixels.h"
#include "host_test_util.h"
#include "speedcurve/SpeedCurveTemplates.h"

namespace vorlane::host::test {
namespace {

namespace fs = std::filesystem;

// Where the page's layout puts the open template list in its default 560 px
// panel (client origin, panel coordinates) and the list's row height.
constexpr int kListLeft = 12;
constexpr int kListTop = 266;
constexpr int kRowHeight = 52;
constexpr int kTemplatesToggle = 3480;
// In a full-width card: the name label takes 120 px after the 4 px inset,
// the thumbnail starts 8 px after it.
constexpr int kThumbnailLeft = kListLeft + 4 + 120 + 8;

constexpr Rgb kFolderFill{243, 243, 243};  // white list shifted by -12
constexpr Rgb kThumbnailFill{247, 247, 247};
constexpr Rgb kSelectedFrame{0, 120, 255};

SpeedCurveKey TemplateLinearKey(double t, double value, double inSlope, double outSlope) {
  SpeedCurveKey k;
  k.t = t;
  k.value = value;
  k.inSlope = inSlope;
  k.outSlope = outSlope;
  k.mode = 0;
  return k;
}

// Fast out: 0.9 of the range at the middle, straight segments.
std::vector<SpeedCurveKey> TemplateFastOutKeys() {
  return {TemplateLinearKey(0, 0, 1.8, 1.8), TemplateLinearKey(0.5, 0.9, 1.8, 0.2), TemplateLinearKey(1, 1, 0.2, 0.2)};
}

double TemplateBoxMinX(const std::string& listRest) {
  const size_t at = listRest.find("bbox=(");
  return at == std::string::npos ? NAN : std::stod(listRest.substr(at + 6));
}

class SpeedCurveTemplatesHost : public HostMacroTest {
 protected:
  void SetUp() override {
    // A plug-in folder three levels below the test folder: the library is
    // looked for in it and its three parents, all the test's own.
    m_plugin = fs::path(dir.Path()) / "a" / "b" / "c" / "plugin";
    fs::create_directories(m_plugin / "RAZaza");
    const fs::path bin = fs::path(BinPath("libvorlane.so")).parent_path();
    for (const auto& entry : fs::directory_iterator(bin))
      if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), m_plugin / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(bin / "RAZaza"))
      if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), m_plugin / "RAZaza" / entry.path().filename());
  }

  fs::path Library() const { return m_plugin / "RAZaza" / "Animation curve"; }
  std::string Panel(const std::string& rest) const { return std::string(kInspectorTabId) + " " + rest; }
  std::string Shot(const std::string& name) const { return dir.File(name + ".png"); }
  std::string SnapshotLine(const std::string& name) const { return "Snapshot " + Panel(Shot(name)); }
  // A point in row `row` of the list, x from the list's left edge.
  std::string RowPoint(int row, int x) const {
    return std::to_string(kListLeft + x) + "," + std::to_string(kListTop + row * kRowHeight + kRowHeight / 2);
  }

  void WriteTemplate(const fs::path& relative, const std::vector<SpeedCurveKey>& keys) const {
    fs::create_directories((Library() / relative).parent_path());
    SpeedCurveTemplate t;
    t.keys = keys;
    ASSERT_TRUE(WriteTemplateFile((Library() / relative).wstring(), t));
  }

  HostRun Run(const std::vector<std::string>& steps) const {
    std::vector<std::string> macros = {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4", "SelAll Move 0,0,0 10,0,0", "K",
                                       "Vorlane", "Wait 300", "QX1", "OpenPanel " + std::string(kInspectorTabId),
                                       "TMN_Seek 2", "Wait 100"};
    macros.insert(macros.end(), steps.begin(), steps.end());
    return RunHostProgram(MacroArgs(macros, {"--plugin", (m_plugin / "libvorlane.so").string()}));
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Library()))
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), Library()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path m_plugin;
};

TEST_F(SpeedCurveTemplatesHost, SaveAsTemplateWritesAFileAndTheSameNameAgainGetsASuffix) {
  const std::vector<std::string> save = {"Answer \"Save to Template Library\"", "Answer Ease", "Answer OK",
                                         "Click " + Panel("right:200,120")};
  std::vector<std::string> steps = save;
  steps.insert(steps.end(), save.begin(), save.end());
  // An empty name is refused with a warning and asked again; Cancel then saves nothing.
  steps.insert(steps.end(), {"Answer \"Save to Template Library\"", "Answer \"text:\"", "Answer OK", "Answer OK",
                             "Answer Cancel", "Click " + Panel("right:200,120")});
  const HostRun run = Run(steps);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ease.tmncurve", "Ease_2.tmncurve"})) << run.out;
  EXPECT_TRUE(Has(run.out, "Name cannot be empty.")) << run.out;
  const std::string bytes = ReadFileBytes((Library() / "Ease.tmncurve").string());
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBFTMN_SPEEDCURVE_TEMPLATE 1\nTMN_SPEEDCURVE 1\n", 0), 0u) << bytes;
}

TEST_F(SpeedCurveTemplatesHost, ListShowsFolderHeadersAndCardThumbnails) {
  WriteTemplate("Fast.tmncurve", TemplateFastOutKeys());
  WriteTemplate("moves/Slow.tmncurve", {TemplateLinearKey(0, 0, 0.2, 0.2), TemplateLinearKey(1, 1, 0.2, 0.2)});
  const HostRun run = Run({"Click " + Panel(std::to_string(kTemplatesToggle)), SnapshotLine("list")});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string shot = Shot("list");
  // Row 0: the root's template, selected (the first is selected on load),
  // its frame in the selection colour and a thumbnail.
  EXPECT_TRUE(ColourInSquare(shot, kListLeft + 1, kListTop + 26, 1, kSelectedFrame));
  EXPECT_TRUE(ColourNear(shot, kThumbnailLeft + 20, kListTop + 5, kThumbnailFill));
  // Row 1: the folder header, filled across; row 2: its template, unselected, drawn in green.
  EXPECT_TRUE(ColourNear(shot, 300, kListTop + kRowHeight + 10, kFolderFill));
  EXPECT_FALSE(ColourInSquare(shot, 300, kListTop + kRowHeight + 10, 3, kThumbnailFill));
  int green = 0;
  for (int y = kListTop + 2 * kRowHeight; y < kListTop + 3 * kRowHeight; ++y)
    if (ColourNear(shot, kThumbnailLeft + 14 + 200, y, Rgb{0, 220, 0})) ++green;
  EXPECT_GT(green, 0);
}

TEST_F(SpeedCurveTemplatesHost, DoubleClickOnACardAppliesItsTiming) {
  WriteTemplate("Fast.tmncurve", TemplateFastOutKeys());
  const HostRun run = Run({"TMN_Seek 2", "List", "Click " + Panel(std::to_string(kTemplatesToggle)),
                           "Click " + Panel("double:" + RowPoint(0, 300)), "TMN_Seek 2", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  EXPECT_NEAR(TemplateBoxMinX(lists[0]), 5.0, 0.05) << lists[0];  // identity: half way at half time
  EXPECT_NEAR(TemplateBoxMinX(lists[1]), 9.0, 0.05) << lists[1];  // 0.9 of the range at half time
}

TEST_F(SpeedCurveTemplatesHost, CopyPrintsTheCurveAndPasteReplacesIt) {
  const std::string fastOut =
      "TMN_SPEEDCURVE 1\\n0 0 1.8 1.8 0.3 0.3 0\\n0.5 0.9 1.8 0.2 0.3 0.3 0\\n1 1 0.2 0.2 0.3 0.3 0";
  const HostRun run = Run({"Answer \"Copy Curve\"", "Click " + Panel("right:200,120"), "Clipboard _Enter",
                           "Clipboard \"" + fastOut + "\"", "Answer \"Paste Curve\"",
                           "Click " + Panel("right:200,120"), "TMN_Seek 2", "List",
                           // Text that is no curve changes nothing.
                           "Clipboard nonsense", "Answer \"Paste Curve\"", "Click " + Panel("right:200,120"),
                           "TMN_Seek 2", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "Clipboard:\nTMN_SPEEDCURVE 1\n# t value inSlope outSlope inWeight outWeight mode\n0 0 1 1 "))
      << run.out;
  const std::vector<std::string> lists = ListRests(run.out);
  ASSERT_EQ(lists.size(), 2u) << run.out;
  EXPECT_NEAR(TemplateBoxMinX(lists[0]), 9.0, 0.05) << lists[0];
  EXPECT_NEAR(TemplateBoxMinX(lists[1]), 9.0, 0.05) << lists[1];
}

TEST_F(SpeedCurveTemplatesHost, ListMenuRenamesDeletesAndOpensFolders) {
  WriteTemplate("Fast.tmncurve", TemplateFastOutKeys());
  WriteTemplate("Gone.tmncurve", TemplateFastOutKeys());
  WriteTemplate("moves/Slow.tmncurve", TemplateFastOutKeys());
  // Rows: Fast, Gone, [moves], Slow; after the rename Gone, Quick, [moves], Slow.
  const HostRun run = Run({"Click " + Panel(std::to_string(kTemplatesToggle)),
                           // Rename Fast to Quick (the prompt answered with a text, then OK).
                           "Answer Rename", "Answer Quick", "Answer OK", "Click " + Panel("right:" + RowPoint(0, 300)),
                           // Delete Gone; No first keeps it. Then Quick, [moves], Slow.
                           "Answer Delete", "Answer No", "Click " + Panel("right:" + RowPoint(0, 300)),
                           "Answer Delete", "Answer Yes", "Click " + Panel("right:" + RowPoint(0, 300)),
                           // The header's menu opens its folder, the template menu the library.
                           "Answer \"Open this folder\"", "Click " + Panel("right:" + RowPoint(1, 300)),
                           "Answer \"Open templates library folder\"", "Click " + Panel("right:" + RowPoint(0, 300))});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Quick.tmncurve", "moves/Slow.tmncurve"})) << run.out;
  EXPECT_TRUE(Has(run.out, "Delete template \"Gone\"?")) << run.out;
  EXPECT_TRUE(Has(run.out, "Shell: open " + Library().string() + "\\moves\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Shell: open " + Library().string() + "\n")) << run.out;
  // The folder's menu offers no Apply.
  EXPECT_TRUE(Has(run.out, "Menu: Collapse | Expand all | Collapse all | Open this folder | Import...")) << run.out;
}


TEST_F(SpeedCurveTemplatesHost, ImportStoresBesideTheClickedTemplateAndExportWritesAFile) {
  WriteTemplate("moves/Slow.tmncurve", TemplateFastOutKeys());
  fs::create_directories(fs::path(dir.Path()) / "in");
  SpeedCurveTemplate outside;
  outside.keys = TemplateFastOutKeys();
  const std::string source = dir.File("in/Slow.tmncurve");
  ASSERT_TRUE(WriteTemplateFile(Wide(source), outside));
  WriteFileBytes(dir.File("in/One.tmncurve"), "TMN_SPEEDCURVE 1\n0 0 1 1 0.3 0.3 1\n");
  const std::string exported = dir.File("Exported.tmncurve");
  // Rows: [moves], Slow. Import onto Slow (its folder, its name taken), a
  // one-key file (nothing), then export Slow.
  const HostRun run = Run({"Click " + Panel(std::to_string(kTemplatesToggle)),
                           "Answer Import...", "Answer " + source, "Click " + Panel("right:" + RowPoint(1, 300)),
                           "Answer Import...", "Answer " + dir.File("in/One.tmncurve"),
                           "Click " + Panel("right:" + RowPoint(1, 300)),
                           "Answer Export...", "Answer " + exported, "Click " + Panel("right:" + RowPoint(1, 300))});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"moves/Slow.tmncurve", "moves/Slow_2.tmncurve"})) << run.out;
  EXPECT_EQ(ReadFileBytes((Library() / "moves" / "Slow.tmncurve").string()), ReadFileBytes(exported));
}

}  // namespace
}  // namespace vorlane::host::test
