// The Advanced Animation and Utility Tools pages: the flow of their buttons,
// the commands their clicks start (and the line when none starts), the
// exploded-view preview that refuses them, and the theme they follow.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "animation/AnimationManager.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/UtilityToolsDialog.h"
#include "platform/host/host_test_support.h"
#include "resources/EmbeddedResources.h"
#include "support/page_driver.h"
#include "win_controls.h"

namespace {

// The parent a dock bar or the Tools panel would be.
class CPageParent : public CWnd {
 public:
  bool Open(int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), L"parent", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
  }
};

// Takes the library's own commands of these names out of the command table
// for the test's scope, so that a test decides what each name does.
class HiddenCommands {
 public:
  explicit HiddenCommands(std::initializer_list<const wchar_t*> names) {
    CRhinoCommandTable& table = CRhinoCommandTable::Instance();
    for (const wchar_t* name : names)
      while (CRhinoCommand* command = table.FindByEnglishName(name)) {
        table.Remove(command);
        m_hidden.push_back(command);
      }
  }
  ~HiddenCommands() {
    for (CRhinoCommand* command : m_hidden) CRhinoCommandTable::Instance().Add(command);
  }

 private:
  std::vector<CRhinoCommand*> m_hidden;
};

class ToolButtonPagesTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    vorlane::plugin::RegisterEmbeddedResources();
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(parent.Open(300, 200));
  }
  void TearDown() override {
    if (utility.m_hWnd) utility.DestroyWindow();
    if (advanced.m_hWnd) advanced.DestroyWindow();
    if (parent.m_hWnd) parent.DestroyWindow();
    SetThemeMode(kThemeModeLight);
    HostTest::TearDown();
  }
  void Create(CToolButtonPage& page) {
    ASSERT_TRUE(page.Create(CToolButtonPage::IDD, &parent));
    page.MoveWindow(0, 0, 300, 200, TRUE);
    page.ShowWindow(SW_SHOW);
  }
  static RECT InPage(CToolButtonPage& page, int index) { return RectIn(page.Button(index).m_hWnd, page.m_hWnd); }
  void Press(CToolButtonPage& page, int index, int key) {
    const RECT r = InPage(page, index);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(page.m_hWnd, &p);
    vorlane::win::MouseClick(p, key, false);
    vorlane::win::PumpMessages();
  }

  AnimationManager manager;
  CPageParent parent;
  CUtilityToolsDialog utility;
  CAdvancedAnimationDialog advanced;
};

TEST_F(ToolButtonPagesTest, ButtonsFlowInRowsFromTheirPagesTop) {
  Create(utility);
  Create(advanced);
  struct Row {
    CToolButtonPage* page;
    int width;
    std::vector<POINT> topLefts;  // of the 34 x 34 buttons
  };
  const Row rows[] = {
      // Two buttons fit in 120 pixels: the second row is 34 lower.
      {&utility, 120, {{6, 4}, {46, 4}, {6, 38}, {46, 38}}},
      // No width: one row.
      {&utility, 0, {{6, 4}, {46, 4}, {86, 4}, {126, 4}}},
      {&utility, -5, {{6, 4}, {46, 4}, {86, 4}, {126, 4}}},
      // The Advanced Animation page's first row starts at 2, its buttons at 0.
      {&advanced, 300, {{6, 0}, {46, 0}, {86, 0}}},
      {&advanced, 90, {{6, 0}, {46, 0}, {6, 34}}},
  };
  for (const Row& row : rows) {
    row.page->LayoutButtons(row.width);
    ASSERT_EQ(row.page->ButtonCount(), static_cast<int>(row.topLefts.size()));
    for (int i = 0; i < row.page->ButtonCount(); ++i) {
      const RECT r = InPage(*row.page, i);
      EXPECT_EQ(r.left, row.topLefts[i].x) << "width " << row.width << " button " << i;
      EXPECT_EQ(r.top, row.topLefts[i].y) << "width " << row.width << " button " << i;
      EXPECT_EQ(r.right - r.left, 34);
    }
  }
}

TEST_F(ToolButtonPagesTest, AClickStartsItsCommandOnceAndAFailureLineOnlyWhenNoneStarts) {
  Create(utility);
  const HiddenCommands hidden{L"GDC", L"FL2", L"Curl1"};
  int fl2Runs = 0;
  hosttest::ScriptedCommand fl2(L"FL2");
  fl2.body = [&](const CRhinoCommandContext&) {
    ++fl2Runs;
    return CRhinoCommand::cancel;
  };
  // FL1's right click runs FL2: cancelled, it ran, and is not run again in
  // its other spellings; the document is marked modified.
  doc->SetModifiedFlag(false);
  Press(utility, 2, VK_RBUTTON);
  EXPECT_EQ(fl2Runs, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(out.find(L"Failed"), std::wstring::npos) << out;
  // The other buttons' right clicks do nothing.
  out.clear();
  Press(utility, 0, VK_RBUTTON);
  Press(utility, 3, VK_RBUTTON);
  EXPECT_EQ(out, L"");
  // GDC is no command here: its three spellings are refused, then the page says so once.
  doc->SetModifiedFlag(false);
  Press(utility, 0, VK_LBUTTON);
  EXPECT_EQ(out, L"Line 1: unknown command \"GDC\".\nLine 1: unknown command \"_GDC\".\n"
                 L"Line 1: unknown command \"_-GDC\".\n[UtilityTools] Failed to start GDC command.\n");
  EXPECT_FALSE(doc->IsModified());
  // Curl1's line is a localized text.
  out.clear();
  Press(utility, 3, VK_LBUTTON);
  EXPECT_NE(out.find(L"\nFailed to start Curl1 command.\n"), std::wstring::npos) << out;
}

TEST_F(ToolButtonPagesTest, AnExplodedViewPreviewRefusesEveryButtonWithOneWarning) {
  Create(advanced);
  const HiddenCommands hidden{L"XZ1"};
  int runs = 0;
  hosttest::ScriptedCommand xz1(L"XZ1");
  xz1.body = [&](const CRhinoCommandContext&) {
    ++runs;
    return CRhinoCommand::success;
  };
  const std::wstring warning =
      L"Editing is disabled in Object (Quick Preview) mode. Please turn it off and try again.\n";
  for (int mode : {1, 2}) {  // Object and BoundingBox name the same mode
    manager.SetBZ1PreviewMode(mode);
    out.clear();
    Press(advanced, 1, VK_LBUTTON);
    EXPECT_EQ(out, warning) << mode;
  }
  EXPECT_EQ(runs, 0);
  manager.SetBZ1PreviewMode(0);
  out.clear();
  Press(advanced, 1, VK_LBUTTON);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(out, L"");
  // Without a document nothing happens.
  RhinoApp().SetActiveDoc(nullptr);
  Press(advanced, 1, VK_LBUTTON);
  EXPECT_EQ(runs, 1);
}

TEST_F(ToolButtonPagesTest, TheBackgroundBrushExistsOnlyOnceTheColourLeavesTheLightOne) {
  Create(utility);
  EXPECT_FALSE(utility.HasBackgroundBrush());
  EXPECT_EQ(utility.BackgroundColorSeen(), RGB(237, 237, 237));
  EXPECT_EQ(::GetWindowTextLengthW(utility.Button(0).m_hWnd), 0);  // images loaded: no caption
  SetThemeMode(kThemeModeDark);
  vorlane::host::Wait(599);
  EXPECT_FALSE(utility.HasBackgroundBrush());
  vorlane::host::Wait(1);
  EXPECT_TRUE(utility.HasBackgroundBrush());
  EXPECT_EQ(utility.BackgroundColorSeen(), RGB(45, 45, 45));
  EXPECT_EQ(vorlane::win::WindowPixel(utility.m_hWnd, POINT{200, 150}), 0xFF2D2D2Du);
  EXPECT_EQ(vorlane::win::WindowPixel(utility.m_hWnd, POINT{0, 150}), 0xFF5A5A5Au);  // the frame
  // The Advanced Animation page has no timer: its host applies the theme.
  Create(advanced);
  EXPECT_TRUE(advanced.HasBackgroundBrush());
  EXPECT_EQ(advanced.BackgroundColorSeen(), RGB(45, 45, 45));
}

}  // namespace
