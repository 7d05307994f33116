// The template list model: folder tree and rows, selection, hit tests,
// display texts and the keys a template puts on the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speedcurve/TemplateListModel.h"
#include "speedcurve/AiVariant.h"
#include "speedcurve_test_keys.h"

using speedcurve_test::Key;
using speedcurve_test::kNaN;

namespace {

// Gives each template the same two keys, at time 0 and 1, because these tests look at names and
// paths; the path is kept exactly as written, so a test can choose its separators and letter case.
SpeedCurveTemplate At(const std::wstring& name, const std::wstring& path) {
  SpeedCurveTemplate t;
  t.name = name;
  t.path = path;
  t.keys = {Key(0, 0), Key(1, 1)};
  return t;
}

// A, B at the top, C in sub, D in sub\deeper, E in other (one outside the
// library as well when asked).
TemplateListModel Library(int columns) {
  TemplateListModel m;
  m.libraryFolder = L"/lib/Animation curve";
  // The paths mix slashes, backslashes and letter case on purpose: E starts with /LIB/animation
  // curve and must still count as inside the library. Tests refer to the templates by index, A to
  // E being 0 to 4.
  m.templates = {At(L"A", L"/lib/Animation curve\\A.tmncurve"), At(L"B", L"/lib/Animation curve/B.tmncurve"),
                 At(L"C", L"/lib/Animation curve\\sub\\C.tmncurve"),
                 At(L"D", L"/lib/Animation curve/sub/deeper/D.tmncurve"),
                 At(L"E", L"/LIB/animation curve\\other\\E.tmncurve")};
  m.columns = columns;
  // The rows depend on the column count, so the tree is built after columns is set.
  m.BuildTree();
  return m;
}

// Rows as text: "A", "A|B", "[other]".
std::vector<std::wstring> RowTexts(const TemplateListModel& m) {
  // Every text starts with the row's depth, as in "1:[deeper]" or "0:A|B". Only the first count
  // entries of items are read.
  std::vector<std::wstring> out;
  for (const TemplateListRow& r : m.rows) {
    std::wstring text = std::to_wstring(r.depth) + L":";
    if (r.isFolder) {
      text += L"[" + m.folders[(size_t)r.folder].displayName + L"]";
    } else {
      for (int k = 0; k < r.count; ++k) text += (k ? L"|" : L"") + m.templates[(size_t)r.items[k]].name;
    }
    out.push_back(text);
  }
  return out;
}

TEST(TemplateListModelTest, TreeRowsTotalsAndCollapse) {
  TemplateListModel m = Library(1);
  // A folder's own templates come before its subfolders, and a template sits one level below its
  // header: sub at 0, C and deeper at 1, D at 2. The root has no row of its own.
  EXPECT_EQ(RowTexts(m), (std::vector<std::wstring>{L"0:A", L"0:B", L"0:[other]", L"1:E", L"0:[sub]", L"1:C",
                                                    L"1:[deeper]", L"2:D"}));
  auto total = [&](const std::wstring& name) {
    for (const TemplateFolderNode& f : m.folders)
      if (f.displayName == name) return f.totalTemplates;
    // No folder can hold -1 templates, so a missing name is told apart from an empty folder.
    return -1;
  };
  EXPECT_EQ(total(L"sub"), 2);
  EXPECT_EQ(total(L"deeper"), 1);
  EXPECT_EQ(total(L"other"), 1);
  // Totals include subfolders: A and B directly, one in other and two in sub make 5.
  EXPECT_EQ(total(L"Root"), 5);
  // Collapsing sub: its header stays, C and D lose their rows; the state
  // outlives a rebuild.
  m.ToggleFolder(m.FolderOfRow(4));
  m.BuildTree();
  EXPECT_EQ(RowTexts(m), (std::vector<std::wstring>{L"0:A", L"0:B", L"0:[other]", L"1:E", L"0:[sub]"}));
  // Template 2 is C, which is hidden in the collapsed sub, so the selection has no row.
  m.selected = 2;
  EXPECT_EQ(m.RowOfSelected(), -1);
  m.SetAllFoldersExpanded(true);
  m.BuildTree();
  // Five template rows plus the headers of other, sub and deeper.
  EXPECT_EQ(m.rows.size(), 8u);
  // Not grouped: sorted templates only.
  m.groupByFolder = false;
  m.columns = 2;
  m.BuildTree();
  EXPECT_EQ(RowTexts(m), (std::vector<std::wstring>{L"0:A|B", L"0:C|D", L"0:E"}));
  // With two columns and no headers the row is the template's index divided by 2, and E is left
  // alone in row 2.
  EXPECT_EQ(m.rowOfTemplate, (std::vector<int>{0, 0, 1, 1, 2}));
}

TEST(TemplateListModelTest, FoldersSortWithoutCaseAndPathsNormalise) {
  TemplateListModel m;
  m.libraryFolder = L"/lib";
  m.templates = {At(L"b", L"/lib/Beta/b2.tmncurve"), At(L"B", L"/lib/Beta/b1.tmncurve"),
                 At(L"x", L"/lib/alpha/x.tmncurve"), At(L"out", L"/elsewhere/out.tmncurve")};
  m.BuildTree();
  // A template outside the library lands at the top level. Comparing by character code would put
  // Beta before alpha, as capitals come first; ignoring case reverses that.
  EXPECT_EQ(RowTexts(m), (std::vector<std::wstring>{L"0:out", L"0:[alpha]", L"1:x", L"0:[Beta]", L"1:B", L"1:b"}));
  // Spaces and outer slashes are dropped and two path parts give level 2. The next lookup, with
  // other case and a backslash, must find this node instead of adding a second one.
  const int deeper = m.FindOrCreateFolderNode(L" /sub/deeper/ ");
  EXPECT_EQ(m.FindOrCreateFolderNode(L"SUB\\Deeper"), deeper);
  EXPECT_EQ(m.folders[(size_t)deeper].level, 2);
  // Sorting affects the rows only: index 2 is still x and index 3 still out, as they were entered.
  EXPECT_EQ(m.DisplayText(2), L"x (alpha)");
  EXPECT_EQ(m.DisplayText(3), L"out");
}

TEST(TemplateListModelTest, SelectionAndHitTests) {
  TemplateListModel m = Library(2);
  const struct {
    int ask, stored;
  } selections[] = {{7, 0}, {-1, 0}, {3, 3}};
  for (const auto& s : selections) EXPECT_EQ(m.NormalizeSelection(s.ask), s.stored);
  TemplateListModel empty;
  // With no templates there is no index 0 to fall back on, so the selection becomes -1.
  EXPECT_EQ(empty.NormalizeSelection(-1), -1);
  // A second template in sub makes a two-card row at depth 1.
  m.templates.push_back(At(L"C2", L"/lib/Animation curve/sub/C2.tmncurve"));
  // Rows and rowOfTemplate are stale after the push until the tree is rebuilt; C2 gets index 5.
  m.BuildTree();
  const int row = m.rowOfTemplate[2];
  ASSERT_EQ(m.rows[(size_t)row].count, 2);
  ASSERT_EQ(m.rows[(size_t)row].depth, 1);
  // 300 px wide, depth 1: split at 14 + 286 / 2 = 157.
  EXPECT_EQ(m.TemplateInRowAt(row, 156, 300), 2);
  EXPECT_EQ(m.TemplateInRowAt(row, 157, 300), 5);
  const int single = m.rowOfTemplate[3];  // D alone in deeper
  // A lone card has no split: 290 is far right of 157 and still hits D.
  EXPECT_EQ(m.TemplateInRowAt(single, 290, 300), 3);
  EXPECT_EQ(m.TemplateInRowAt(m.rowOfTemplate[2] - 1, 10, 300), -1);  // the sub header
  EXPECT_EQ(m.FolderOfRow(m.rowOfTemplate[2] - 1), m.FindOrCreateFolderNode(L"sub"));
  EXPECT_EQ(m.FindByPath(L"/LIB/ANIMATION CURVE/B.TMNCURVE"), 1);
}

TEST(TemplateListModelTest, CardGeometry) {
  const TemplateRect item{0, 0, 300, 52};
  const TemplateRect content = TemplateRowContent(item, 1);
  EXPECT_EQ(content.left, 14);
  // The content is 286 wide; less the 6 px gap that leaves two cards of 140, the second from 160
  // to 300.
  const TemplateRect second = TemplateCardRect(content, 2, 1);
  EXPECT_EQ(second.left, 14 + 140 + 6);
  EXPECT_EQ(second.right, 14 + 140 + 6 + 140);
  const TemplateRect name = TemplateNameRect(TemplateCardInner(second));
  // The inner rectangle is 4 px smaller on each side, so it starts at 160 + 4 and is 132 wide.
  EXPECT_EQ(name.left, 164);
  EXPECT_EQ(name.Width(), 50);  // 132 / 3 = 44 raised to 50, below 132 - 68
  // 100 / 3 = 33 is first raised to 50, then cut to 100 - 68 = 32: the upper limit wins over the
  // minimum.
  EXPECT_EQ(TemplateNameRect(TemplateRect{0, 0, 100, 10}).Width(), 32);  // at most width - 68
}

TEST(TemplateListModelTest, ApplyPreparesKeysTable) {
  const struct {
    std::vector<SpeedCurveKey> in;
    bool ok;
    std::vector<double> ts;
  } cases[] = {
      {{Key(0.1, 0), Key(0.4, 0.5), Key(0.9, 1)}, true, {0, 0.4, 1}},
      {{Key(0.5, 0), Key(0.5, 1)}, true, {0, 1}},
      {{Key(kNaN, kNaN), Key(2, 1)}, true, {0, 1}},
      {{Key(0, 0)}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<SpeedCurveKey> out;
    // The first key moves to 0 and the last to 1 while 0.4 stays put. Equal or NaN times still end
    // as 0 and 1, but a single key is refused and yields no keys.
    EXPECT_EQ(PrepareTemplateKeysForApply(c.in, out), c.ok);
    std::vector<double> ts;
    for (const SpeedCurveKey& k : out) ts.push_back(k.t);
    ASSERT_EQ(ts.size(), c.ts.size());
    for (size_t i = 0; i < ts.size(); ++i) EXPECT_NEAR(ts[i], c.ts[i], 2e-6);
  }
}

TEST(TemplateListModelTest, VariantCardTitles) {
  // 28 characters is the longest title shown whole; a 29th is replaced by three dots after the
  // first 28. Outer spaces are trimmed first, so a blank analysis gives an empty title.
  const std::wstring exact(28, L'a');
  const struct {
    std::wstring analysis, title;
  } cases[] = {{L"  Ease in  ", L"Ease in"}, {L"   ", L""}, {exact, exact}, {exact + L"b", exact + L"..."}};
  for (const auto& c : cases) EXPECT_EQ(AiVariantCardTitle(c.analysis), c.title);
}

}  // namespace
