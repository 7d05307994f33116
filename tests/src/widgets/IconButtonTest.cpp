// The icon button: its images per state as painted, sizes, the right-click
// report, the shared tooltip and images that do not load.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "widgets/IconButton.h"
#include "widgets/ThemePalette.h"
#include "resources/EmbeddedResources.h"
#include "support/page_driver.h"
#include "widgets/TimelineImages.h"

using vorlane::win::HostClock;

namespace {

// Drives live icon buttons with simulated mouse input and checks the pixels they paint. The
// fixture opens a CPanel as parent and puts one CAddKeyButton on it; images come from embedded
// resources through SetImages or from solid bitmaps through SetImageBitmaps, and the colour at the
// centre tells which one was drawn. Clicks and right clicks come back as messages that the panel
// counts or stores. Theme mode, input state and open windows outlive a single test, so SetUp and
// TearDown both reset them.
constexpr UINT kButtonId = 3078;
// The add-keyframe icon: light normal, light hover, dark hover.
constexpr UINT kAddKeyNormal = 204;
constexpr UINT kAddKeyHover = 203;
// Passed as the checked image, which a pressed button shows too; its centre must differ from the
// other two for the pixel checks to tell the states apart.
constexpr UINT kAddKeyDarkHover = 234;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// A parent window that records what its icon buttons report.
class CPanel : public CWnd {
 public:
  // The control id and the window handle from each right-click report, in order of arrival.
  std::vector<std::pair<WPARAM, LPARAM>> rightClicks;
  int clicks = 0;

  bool Open(int x, int y) {
    return CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_POPUP | WS_VISIBLE, x, y, 300, 200, nullptr, nullptr);
  }

 protected:
  afx_msg LRESULT OnIconRightClick(WPARAM wParam, LPARAM lParam) {
    rightClicks.emplace_back(wParam, lParam);
    return 0;
  }
  afx_msg void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPanel, CWnd)
ON_MESSAGE(kIconButtonRightClickMessage, &CPanel::OnIconRightClick)
ON_BN_CLICKED(kButtonId, &CPanel::OnClicked)
END_MESSAGE_MAP()

CAddKeyButton::BitmapPtr Solid(int width, int height, std::uint32_t argb) {
  auto bitmap = std::make_shared<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
  Gdiplus::Graphics(bitmap.get()).Clear(Gdiplus::Color(argb));
  return bitmap;
}

// The colour at the centre of a resource image, as the button should show it.
std::uint32_t CenterOfResource(UINT id) {
  const auto bitmap = LoadBitmapFromResource(id);
  // 0 stands for an image that did not load; rule it out before comparing colours, or two failed
  // loads would look equal.
  if (!bitmap) return 0;
  Gdiplus::Color color;
  bitmap->GetPixel(static_cast<INT>(bitmap->GetWidth() / 2), static_cast<INT>(bitmap->GetHeight() / 2), &color);
  return color.GetValue();
}

std::uint32_t CenterPixel(HWND hwnd) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  return vorlane::win::WindowPixel(hwnd, POINT{r.right / 2, r.bottom / 2});
}

class IconButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    HostClock::SetRealTime(false);
    vorlane::win::DestroyAllWindows();
    vorlane::win::ResetInputState();
    SetThemeMode(kThemeModeLight);
    ASSERT_TRUE(panel.Open(100, 100));
    button = MakeButton(panel);
    ASSERT_TRUE(button);
  }
  // gtest runs this even after a failed ASSERT has ended the test, so a held mouse button or the
  // dark theme does not leak into the next one.
  void TearDown() override {
    vorlane::win::ResetInputState();
    vorlane::win::DestroyAllWindows();
    SetThemeMode(kThemeModeLight);
  }

  // The caller owns the button and must check for null. The id and the place on the parent are
  // fixed, so two buttons on one panel overlap.
  static std::unique_ptr<CAddKeyButton> MakeButton(CPanel& parent) {
    auto made = std::make_unique<CAddKeyButton>();
    if (!made->Create(L"Key", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 40), &parent, kButtonId))
      return nullptr;
    return made;
  }
  // The point lies outside the panels, which open at 100, 100 and 500, 100.
  static void MoveAway() { vorlane::win::MouseMoveTo(POINT{5, 5}); }

  CPanel panel;
  std::unique_ptr<CAddKeyButton> button;
};

TEST_F(IconButtonTest, ResourceImagesFollowHoverAndPress) {
  const std::uint32_t normal = CenterOfResource(kAddKeyNormal);
  const std::uint32_t hover = CenterOfResource(kAddKeyHover);
  const std::uint32_t pressed = CenterOfResource(kAddKeyDarkHover);
  ASSERT_NE(normal, 0u);
  ASSERT_NE(normal, hover);
  ASSERT_NE(hover, pressed);
  ASSERT_NE(normal, pressed);

  ASSERT_TRUE(button->SetImages(kAddKeyNormal, kAddKeyHover, kAddKeyDarkHover));
  // Loading images turns the push button into an owner-drawn one, drops its caption and resizes it
  // from 50 x 30 to 34 x 34.
  EXPECT_EQ(button->GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_OWNERDRAW));
  EXPECT_EQ(button->GetWindowTextLength(), 0);
  CRect r;
  button->GetClientRect(&r);
  EXPECT_EQ(r.Width(), 34);
  EXPECT_EQ(r.Height(), 34);

  EXPECT_EQ(CenterPixel(*button), normal);
  vorlane::win::MouseMoveTo(ScreenCenter(*button));
  EXPECT_EQ(CenterPixel(*button), hover);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_EQ(CenterPixel(*button), pressed);
  // Pressing alone is no click; the parent hears of it on release.
  EXPECT_EQ(panel.clicks, 0);
  vorlane::win::MouseButton(VK_LBUTTON, false);
  EXPECT_EQ(panel.clicks, 1);
  // The pointer is still over the button, so the release goes back to hover and not to normal.
  EXPECT_EQ(CenterPixel(*button), hover);
  MoveAway();
  EXPECT_EQ(CenterPixel(*button), normal);
}

// A right press shows the same image as a left one and captures the mouse. The release sends the
// control id and window handle to the parent and gives up the capture, and it does not count as a
// click.
TEST_F(IconButtonTest, RightClickIsSentToTheParentOnRelease) {
  ASSERT_TRUE(button->SetImages(kAddKeyNormal, kAddKeyHover, kAddKeyDarkHover));
  vorlane::win::MouseMoveTo(ScreenCenter(*button));
  vorlane::win::MouseButton(VK_RBUTTON, true);
  EXPECT_TRUE(panel.rightClicks.empty());
  EXPECT_EQ(CenterPixel(*button), CenterOfResource(kAddKeyDarkHover));
  EXPECT_EQ(::GetCapture(), button->m_hWnd);

  vorlane::win::MouseButton(VK_RBUTTON, false);
  ASSERT_EQ(panel.rightClicks.size(), 1u);
  EXPECT_EQ(panel.rightClicks[0].first, static_cast<WPARAM>(kButtonId));
  EXPECT_EQ(panel.rightClicks[0].second, reinterpret_cast<LPARAM>(button->m_hWnd));
  EXPECT_EQ(panel.clicks, 0);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(CenterPixel(*button), CenterOfResource(kAddKeyHover));
}

enum class Action { kNone, kHover, kPress, kChecked, kIndeterminate, kCheckedDisabled };

struct StateRow {
  const char* name;
  bool withHover;    // a green hover image
  bool withChecked;  // a blue checked image
  Action action;
  std::uint32_t expected;  // normal is red
};

// Pressed, checked and indeterminate share the checked image, which falls back to hover and then
// to normal; a missing hover image falls back to normal. A disabled button shows the normal image
// even when checked.
TEST_F(IconButtonTest, EachStateShowsItsImageOrTheFallback) {
  const StateRow rows[] = {
      {"idle", true, true, Action::kNone, kRed},
      {"hovered", true, true, Action::kHover, kGreen},
      {"pressed", true, true, Action::kPress, kBlue},
      {"checked", true, true, Action::kChecked, kBlue},
      {"indeterminate", true, true, Action::kIndeterminate, kBlue},
      {"checked but disabled", true, true, Action::kCheckedDisabled, kRed},
      {"pressed, checked falls back to hover", true, false, Action::kPress, kGreen},
      {"checked, checked falls back to hover", true, false, Action::kChecked, kGreen},
      {"hovered, hover falls back to normal", false, false, Action::kHover, kRed},
      {"pressed, all fall back to normal", false, false, Action::kPress, kRed},
  };
  button->DestroyWindow();  // each row makes its own button in the same place
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto subject = MakeButton(panel);
    ASSERT_TRUE(subject);
    subject->SetImageBitmaps(Solid(32, 32, kRed), row.withHover ? Solid(32, 32, kGreen) : nullptr,
                             row.withChecked ? Solid(32, 32, kBlue) : nullptr);
    switch (row.action) {
      case Action::kNone:
        break;
      case Action::kHover:
        vorlane::win::MouseMoveTo(ScreenCenter(*subject));
        break;
      case Action::kPress:
        vorlane::win::MouseMoveTo(ScreenCenter(*subject));
        vorlane::win::MouseButton(VK_LBUTTON, true);
        break;
      case Action::kChecked:
        subject->SetCheck(BST_CHECKED);
        break;
      case Action::kIndeterminate:
        subject->SetCheck(BST_INDETERMINATE);
        break;
      case Action::kCheckedDisabled:
        subject->SetCheck(BST_CHECKED);
        subject->EnableWindow(FALSE);
        break;
    }
    EXPECT_EQ(CenterPixel(*subject), row.expected);
    // Clears the held button and the pointer while the subject still exists; the next button is
    // made on the same spot and could otherwise start hovered or pressed.
    vorlane::win::ResetInputState();
    MoveAway();
    subject->DestroyWindow();
  }
}

struct SizeRow {
  int normalWidth, normalHeight;
  int hoverWidth, hoverHeight;  // 0: no hover image
  CSize stored;                 // GetIdealSize(0) and the common canvas
  CSize window;
};

// The canvas takes the larger width and the larger height of the images: 32 x 32 with 40 x 24
// gives 40 x 32. The window is made 34 high and its width scaled to match, so 16 x 48 gives 16 x
// 34 / 48 = 11.3, rounded to 11.
TEST_F(IconButtonTest, ImagesShareOneCanvasAndTheWindowKeepsItsAspectAt34) {
  const SizeRow rows[] = {
      {32, 32, 40, 24, CSize(40, 32), CSize(43, 34)},  // 40 x 34 / 32 = 42.5 rounds up
      {32, 32, 0, 0, CSize(32, 32), CSize(34, 34)},
      {64, 32, 0, 0, CSize(64, 32), CSize(68, 34)},
      {16, 48, 0, 0, CSize(16, 48), CSize(11, 34)},
  };
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.normalWidth << "x" << row.normalHeight);
    button->SetImageBitmaps(Solid(row.normalWidth, row.normalHeight, kRed),
                            row.hoverWidth ? Solid(row.hoverWidth, row.hoverHeight, kGreen) : nullptr, nullptr);
    EXPECT_EQ(button->GetIdealSize(0), row.stored);
    EXPECT_EQ(button->GetImageSize(), row.stored);
    CRect r;
    button->GetClientRect(&r);
    EXPECT_EQ(r.Size(), row.window);
  }
}

TEST_F(IconButtonTest, TextOnlyButtonsMeasureTheirText) {
  auto fresh = MakeButton(panel);
  ASSERT_TRUE(fresh);
  // A height of 0 asks for the image canvas, which is empty here although the button has the
  // caption Key.
  EXPECT_EQ(fresh->GetIdealSize(0), CSize(0, 0));
  fresh->SetWindowText(L"Add keyframe");
  SIZE text{};
  const HDC dc = ::GetDC(*fresh);
  const auto font = reinterpret_cast<HFONT>(fresh->SendMessage(WM_GETFONT));
  // The text must be measured in the button's own font; a DC starts out with a default font whose
  // widths can differ.
  if (font) ::SelectObject(dc, font);
  ::GetTextExtentPoint32W(dc, L"Add keyframe", 12, &text);
  ::ReleaseDC(*fresh, dc);
  ASSERT_GT(text.cx, 0);
  // With text, the width is the text plus 28 px; with neither text nor image, the button is a
  // square of the asked height.
  EXPECT_EQ(fresh->GetIdealSize(24), CSize(text.cx + 28, 24));
  fresh->SetWindowText(L"");
  EXPECT_EQ(fresh->GetIdealSize(24), CSize(24, 24));
}

struct LayoutRow {
  ThemeMode mode;
  int itemHeight;
  int lastImageColumn;  // the image starts 6 px in and is never enlarged
  int firstImageRow;
  std::uint32_t face;
};

// The image gets the item height less 6 px: 20 high leaves 14 px, in rows 3..16 and columns 6..19.
// At 60 high there is room for 54 px, but the image stays at 32 and starts at row (60 - 32) / 2 =
// 14.
TEST_F(IconButtonTest, ImageWithTextIsShrunkToTheItemAndSitsOnTheThemeFace) {
  const LayoutRow rows[] = {
      {kThemeModeLight, 20, 6 + 14 - 1, 3, 0xFFEDEDED},  // scale 14 / 32
      {kThemeModeLight, 60, 6 + 32 - 1, 14, 0xFFEDEDED},
      {kThemeModeDark, 60, 6 + 32 - 1, 14, 0xFF2D2D2D},
  };
  for (const LayoutRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "height " << row.itemHeight << " mode " << row.mode);
    SetThemeMode(row.mode);
    button->SetImageBitmaps(Solid(32, 32, kRed), nullptr, nullptr);
    button->SetWindowText(L"Go");
    // Has to come after SetImageBitmaps, which sets the window size itself.
    button->SetWindowPos(nullptr, 0, 0, 120, row.itemHeight, SWP_NOMOVE | SWP_NOZORDER);
    button->Invalidate();
    const int midRow = row.itemHeight / 2;
    // The checks work in pairs around an edge: the last image pixel is red and its neighbour shows
    // the face, so an error of one pixel fails.
    EXPECT_EQ(vorlane::win::WindowPixel(*button, POINT{row.lastImageColumn, midRow}), kRed);
    EXPECT_EQ(vorlane::win::WindowPixel(*button, POINT{row.lastImageColumn + 1, midRow}), row.face);
    EXPECT_EQ(vorlane::win::WindowPixel(*button, POINT{10, row.firstImageRow}), kRed);
    EXPECT_EQ(vorlane::win::WindowPixel(*button, POINT{10, row.firstImageRow - 1}), row.face);
    EXPECT_EQ(vorlane::win::WindowPixel(*button, POINT{2, midRow}), row.face);
  }
}

TEST_F(IconButtonTest, ResourcesThatDoNotDecodeLeaveTheButtonAsItWas) {
  const HMODULE module = vorlane::plugin::RegisterEmbeddedResources();
  const HRSRC real = FindResourceW(module, MAKEINTRESOURCEW(kAddKeyNormal), RT_RCDATA);
  ASSERT_NE(real, nullptr);
  const auto* png = static_cast<const char*>(LockResource(LoadResource(module, real)));
  // A PNG's signature and header chunk take 33 bytes, so these 40 start out valid and break off
  // inside the next chunk.
  const std::string truncated(png, 40);
  const std::string notPng = "GIF89a this is no PNG";
  constexpr UINT kNotPng = 60001, kTruncated = 60002, kEmpty = 60003, kMissing = 60004;
  ASSERT_TRUE(vorlane::win::RegisterResource(module, RT_RCDATA, MAKEINTRESOURCEW(kNotPng), notPng.data(), notPng.size()));
  ASSERT_TRUE(vorlane::win::RegisterResource(module, RT_RCDATA, MAKEINTRESOURCEW(kTruncated), truncated.data(),
                                             truncated.size()));
  vorlane::win::RegisterResource(module, RT_RCDATA, MAKEINTRESOURCEW(kEmpty), "", 0);
  // kMissing is not registered at all. Each of these ids must give null, not a bitmap object in an
  // error state.
  for (UINT id : {kNotPng, kTruncated, kEmpty, kMissing, 0u}) EXPECT_EQ(LoadBitmapFromResource(id), nullptr) << id;

  // A text button whose image does not load stays a push button with its text.
  EXPECT_FALSE(button->SetImages(kNotPng, kAddKeyHover, kAddKeyHover));
  EXPECT_EQ(button->GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_PUSHBUTTON));
  EXPECT_EQ(WindowText(*button), L"Key");
  EXPECT_EQ(button->GetImageSize(), CSize(0, 0));
  EXPECT_NE(CenterPixel(*button), 0u);  // still paints

  // Hover and checked images that do not load fall back to the normal image.
  const std::uint32_t normal = CenterOfResource(kAddKeyNormal);
  // True although two of the three images fail, since only the normal one is required.
  ASSERT_TRUE(button->SetImages(kAddKeyNormal, kTruncated, kMissing));
  vorlane::win::MouseMoveTo(ScreenCenter(*button));
  EXPECT_EQ(CenterPixel(*button), normal);
  vorlane::win::MouseButton(VK_LBUTTON, true);
  EXPECT_EQ(CenterPixel(*button), normal);
  vorlane::win::MouseButton(VK_LBUTTON, false);

  // A failed load keeps the images it had.
  EXPECT_FALSE(button->SetImages(kTruncated, kAddKeyHover, kAddKeyHover));
  MoveAway();
  EXPECT_EQ(CenterPixel(*button), normal);
  EXPECT_EQ(button->GetImageSize(), CSize(32, 32));

  // No normal image at all: back to a standard push button with its text.
  button->SetImageBitmaps(nullptr, nullptr, nullptr);
  // A null normal bitmap given to SetImageBitmaps takes the images away, unlike a failed
  // SetImages, which keeps them.
  EXPECT_EQ(button->GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_PUSHBUTTON));
}

TEST_F(IconButtonTest, TooltipShowsOnHoverAndFollowsThePanel) {
  ASSERT_TRUE(button->SetImages(kAddKeyNormal, kAddKeyHover, kAddKeyHover));
  button->SetTooltipText(L"Add keyframe");
  HoverOver(*button);
  std::vector<HWND> tips = VisibleTooltips();
  ASSERT_EQ(tips.size(), 1u);
  // Kept to check at the end that this window is gone once a tooltip has been shown for another
  // panel.
  const HWND first = tips[0];
  EXPECT_EQ(WindowText(first), L"Add keyframe");
  EXPECT_EQ(::GetParent(first), panel.m_hWnd);
  MoveAway();
  EXPECT_TRUE(VisibleTooltips().empty());

  // A button of another panel: no text, no tooltip; with text, a tooltip
  // window made for that panel.
  CPanel other;
  ASSERT_TRUE(other.Open(500, 100));
  auto second = MakeButton(other);
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->SetImages(kAddKeyNormal, kAddKeyHover, kAddKeyHover));
  second->SetTooltipText(nullptr);
  HoverOver(*second);
  EXPECT_TRUE(VisibleTooltips().empty());
  MoveAway();
  second->SetTooltipText(L"Play/Pause");
  HoverOver(*second);
  tips = VisibleTooltips();
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(WindowText(tips[0]), L"Play/Pause");
  EXPECT_EQ(::GetParent(tips[0]), other.m_hWnd);
  // Showing a tooltip for the other panel has replaced the first window, so a tooltip handle must
  // not be kept across panels.
  EXPECT_FALSE(::IsWindow(first));
}

}  // namespace
