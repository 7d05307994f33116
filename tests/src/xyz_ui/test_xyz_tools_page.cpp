// The XYZ tools page: the button flow, clicks and right clicks that script
// their commands, the theme it follows, and how it starts commands.
#include <cstdint>
#include <vector>

#include "resources/EmbeddedResources.h"
#include "src/xyz_ui/xyz_ui_test_support.h"
#include "support/page_driver.h"
#include "xyz_ui/XYZToolsDialog.h"

namespace {

using xyzui::XYZUiTest;

// The parent the main panel would be.
class CHostWindow : public CWnd {
 public:
  bool Open(int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
  }
};

class ToolsPageTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    vorlane::plugin::RegisterEmbeddedResources();
    SetThemeMode(kThemeModeLight);
  }
  void TearDown() override {
    if (page.m_hWnd) page.DestroyWindow();
    if (host.m_hWnd) host.DestroyWindow();
    SetThemeMode(kThemeModeLight);
    XYZUiTest::TearDown();
  }
  void Open(int width, int height) {
    ASSERT_TRUE(host.Open(width, height));
    ASSERT_TRUE(page.Create(CXYZToolsDialog::IDD, &host));
    page.MoveWindow(0, 0, width, height, TRUE);
    page.ShowWindow(SW_SHOW);
  }
  RECT ButtonRect(int index) { return RectIn(page.Button(index).m_hWnd, page.m_hWnd); }
  void RightClick(int index) {
    const RECT r = ButtonRect(index);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(page.m_hWnd, &p);
    vorlane::win::MouseClick(p, VK_RBUTTON, false);
    vorlane::win::PumpMessages();
  }
  void LeftClick(int index) {
    const RECT r = ButtonRect(index);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(page.m_hWnd, &p);
    vorlane::win::MouseClick(p, VK_LBUTTON, false);
    vorlane::win::PumpMessages();
  }
  // As shown, 0xAARRGGBB.
  std::uint32_t PagePixel(int x, int y) { return vorlane::win::WindowPixel(page.m_hWnd, POINT{x, y}); }

  CHostWindow host;
  CXYZToolsDialog page;
};

TEST_F(ToolsPageTest, ButtonsFlowLeftToRightAndWrapIntoRows34PixelsApart) {
  struct Row {
    int width;
    std::vector<POINT> topLefts;  // of the seven 34 x 34 buttons
  };
  // x from 6 in steps of 34 + 6; a button that would pass width - 6 starts a
  // row 30 + 4 lower; a 34 px button in a 30 px row sits at y + (30 - 34) / 2.
  const Row rows[] = {
      {300, {{6, 0}, {46, 0}, {86, 0}, {126, 0}, {166, 0}, {206, 0}, {246, 0}}},
      {125, {{6, 0}, {46, 0}, {6, 34}, {46, 34}, {6, 68}, {46, 68}, {6, 102}}},
      {126, {{6, 0}, {46, 0}, {86, 0}, {6, 34}, {46, 34}, {86, 34}, {6, 68}}},
      {20, {{6, 0}, {6, 34}, {6, 68}, {6, 102}, {6, 136}, {6, 170}, {6, 204}}},
  };
  Open(300, 260);
  for (const Row& row : rows) {
    page.LayoutButtons(row.width, 260);
    for (int i = 0; i < CXYZToolsDialog::kButtonCount; ++i) {
      const RECT r = ButtonRect(i);
      EXPECT_EQ(r.left, row.topLefts[i].x) << "width " << row.width << " button " << i;
      EXPECT_EQ(r.top, row.topLefts[i].y) << "width " << row.width << " button " << i;
      EXPECT_EQ(r.right - r.left, 34);
      EXPECT_EQ(r.bottom - r.top, 34);
    }
  }
  // No size, no move.
  const RECT before = ButtonRect(3);
  page.LayoutButtons(0, 260);
  EXPECT_EQ(ButtonRect(3).left, before.left);
}

TEST_F(ToolsPageTest, ClicksScriptTheirCommandsAndRightClicksOnlyTheQuickButtonToggles) {
  Open(300, 260);
  LeftClick(0);  // XYZK
  EXPECT_EQ(out, L"XYZ base point axes hidden.\n");
  EXPECT_FALSE(AreXYZAxesVisible());
  out.clear();
  RightClick(1);  // Add XYZ: nothing
  RightClick(0);
  EXPECT_EQ(out, L"");
  RightClick(3);  // place Z: XYZRK
  EXPECT_EQ(out, L"XYZR quick button hidden.\n");
  EXPECT_FALSE(IsUnselectedZQuickVisible());
  out.clear();
  RightClick(4);  // move: XYZMK
  EXPECT_EQ(out, L"XYZMoveFromBasePoint quick button hidden.\n");
  EXPECT_FALSE(IsUnselectedMoveQuickVisible());
}

TEST_F(ToolsPageTest, ContextMenuOfThePageItselfFindsTheButtonUnderThePoint) {
  Open(300, 260);
  const RECT r = ButtonRect(4);
  POINT p{r.left + 3, r.top + 3};
  ::ClientToScreen(page.m_hWnd, &p);
  page.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page.m_hWnd), MAKELPARAM(p.x, p.y));
  EXPECT_EQ(out, L"XYZMoveFromBasePoint quick button hidden.\n");
  out.clear();
  // Over the page's own background: nobody.
  POINT empty{150, 200};
  ::ClientToScreen(page.m_hWnd, &empty);
  page.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page.m_hWnd), MAKELPARAM(empty.x, empty.y));
  EXPECT_EQ(out, L"");
}

TEST_F(ToolsPageTest, WithoutADocumentAClickDoesNothingAndPrintsNothing) {
  Open(300, 260);
  RhinoApp().SetActiveDoc(nullptr);
  LeftClick(0);
  RightClick(3);
  EXPECT_EQ(out, L"");
  EXPECT_TRUE(AreXYZAxesVisible());
  EXPECT_TRUE(IsUnselectedZQuickVisible());
}

TEST_F(ToolsPageTest, ThePageFollowsAThemeChangeWithin600Ms) {
  Open(300, 260);
  const std::uint32_t light = 0xFFEDEDED, dark = 0xFF2D2D2D;
  // The page background below the buttons and a button's corner (the image's background).
  EXPECT_EQ(PagePixel(150, 200), light);
  EXPECT_EQ(PagePixel(7, 1), light);
  SetThemeMode(kThemeModeDark);
  vorlane::host::Wait(599);
  EXPECT_EQ(page.AppliedThemeMode(), kThemeModeLight);
  vorlane::host::Wait(1);
  EXPECT_EQ(page.AppliedThemeMode(), kThemeModeDark);
  EXPECT_EQ(PagePixel(150, 200), dark);
  EXPECT_EQ(PagePixel(7, 1), dark);
}

TEST_F(ToolsPageTest, AHoveredButtonShowsItsTooltipFromTheTable) {
  Open(300, 260);
  const RECT r = ButtonRect(3);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::ClientToScreen(page.m_hWnd, &p);
  HoverAt(p);
  std::vector<std::wstring> shown;
  for (HWND tip : VisibleTooltips()) shown.push_back(WindowText(tip));
  EXPECT_EQ(shown, std::vector<std::wstring>{L"Left click: place Z axis\nRight click: toggle quick button"});
}

// ---- starting commands ----

TEST_F(ToolsPageTest, ACommandIsTriedInItsThreeFormsOnlyWhileNobodyTakesIt) {
  int runs = 0;
  xyzui::TestCommand cancelling(L"TestToolCancelling");
  cancelling.body = [&](const CRhinoCommandContext&) {
    ++runs;
    return CRhinoCommand::cancel;
  };
  RunXYZToolCommand(L"TestToolCancelling");
  EXPECT_EQ(runs, 1);  // it started; running it again would ask the user again
  EXPECT_EQ(out, L"");
  RunXYZToolCommand(L"NoSuchXYZTool");
  // The host refuses each of the three forms, then the page says so.
  EXPECT_EQ(out, L"Line 1: unknown command \"NoSuchXYZTool\".\nLine 1: unknown command \"_NoSuchXYZTool\".\n"
                 L"Line 1: unknown command \"_-NoSuchXYZTool\".\n[XYZTools] Failed to start command: NoSuchXYZTool\n");
  out.clear();
  RunXYZToolCommand(L"");
  RunXYZToolCommand(nullptr);
  EXPECT_EQ(out, L"");
}

}  // namespace
