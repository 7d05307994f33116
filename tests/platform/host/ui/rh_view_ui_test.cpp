// Painting a view: pixels of objects and conduit drawing, and the PNG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/host/host_test_support.h"
#include "rh_ui.h"
#include "rh_view_ui.h"
#include "win_ui.h"

namespace {

class ViewPaintTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Puts the views back to their standard state, because the pixel positions in the tests depend
    // on the Top view's size, scale and centre.
    vorlane::host::ResetStandardViews();
  }
  CRhinoView& Top() { return *vorlane::host::FindView(L"Top"); }
  // Each call sees the document and conduits as they are now: the tests enable and disable
  // conduits between calls without asking for a redraw. A failed read is recorded as a test
  // failure, but the function still returns and the caller's comparison runs.
  ON_Color Pixel(int x, int y) {
    ON_Color c;
    EXPECT_TRUE(vorlane::host::ViewPixel(Top(), doc.get(), x, y, c));
    return c;
  }
};

struct DiscConduit : CRhinoDisplayConduit {
  DiscConduit() : CRhinoDisplayConduit(SC_POSTDRAWOBJECTS) {}
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT, bool&) override {
    // At 15 pixels per unit, x = -4 lies 60 pixels left of the origin: pixel (140, 150).
    dp.DrawPoint(ON_3dPoint(-4, 0, 0), 4, RPS_ROUND, ON_Color(0, 128, 255));
    // y from -2 to 2 covers pixel rows 180 up to 120 in column 200, drawn 3 pixels wide.
    dp.DrawLine(ON_3dPoint(0, -2, 0), ON_3dPoint(0, 2, 0), ON_Color(255, 0, 0), 3);
    return true;
  }
};

TEST_F(ViewPaintTest, ObjectsAndConduitsLandOnTheirPixels) {
  // Top view: 15 pixels per unit, world origin at pixel (200, 150).
  doc->AddPointObject(ON_3dPoint(4, 4, 0));
  // Pixel rows count downwards, so (4, 4) is at 200 + 60 and 150 - 60.
  EXPECT_EQ(Pixel(260, 90), ON_Color(0, 0, 0));      // the point object, unselected
  EXPECT_EQ(Pixel(10, 10), ON_Color(200, 200, 200));  // background
  // The origin is background before the conduit is enabled, so the red found there later can only
  // come from its line.
  EXPECT_EQ(Pixel(200, 150), ON_Color(200, 200, 200));

  DiscConduit conduit;
  conduit.Enable();
  EXPECT_EQ(Pixel(140, 150), ON_Color(0, 128, 255));  // (-4, 0)
  EXPECT_EQ(Pixel(200, 150), ON_Color(255, 0, 0));    // the vertical line through the origin
  EXPECT_EQ(Pixel(200, 125), ON_Color(255, 0, 0));
  EXPECT_EQ(Pixel(200, 100), ON_Color(200, 200, 200));  // beyond its end at y = 2 (pixel 120)
  conduit.Disable();
  // A disabled conduit leaves nothing behind on the next read.
  EXPECT_EQ(Pixel(140, 150), ON_Color(200, 200, 200));
}

struct RoundDotConduit : CRhinoDisplayConduit {
  RoundDotConduit() : CRhinoDisplayConduit(SC_DRAWFOREGROUND) {}
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT, bool&) override {
    dp.DrawPoint(ON_3dPoint(-4, 0, 0), 8, RPS_ROUND_DOT, ON_Color(0, 128, 255));
    return true;
  }
};

TEST_F(ViewPaintTest, RoundDotIsAFilledDiscAsWideAsItsSize) {
  RoundDotConduit conduit;
  conduit.Enable();
  // (-4, 0) is pixel (140, 150); size 8 is a disc of radius 4 pixels.
  EXPECT_EQ(Pixel(140, 150), ON_Color(0, 128, 255));
  // Two right and one down is about 2.2 pixels from the centre, inside the radius of 4. The next
  // two points are 6 pixels away and must be background.
  EXPECT_EQ(Pixel(142, 151), ON_Color(0, 128, 255));
  EXPECT_EQ(Pixel(146, 150), ON_Color(200, 200, 200));
  EXPECT_EQ(Pixel(140, 156), ON_Color(200, 200, 200));
}

TEST_F(ViewPaintTest, SnapshotWritesAPngOfThePortSize) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vorlane_view_snapshot_test.png";
  // Removes what an earlier run may have left, so the image read back is the one written here. A
  // missing file is no error.
  std::filesystem::remove(file);
  std::wstring error;
  ASSERT_TRUE(vorlane::host::SaveViewImage(Top(), doc.get(), file.wstring(), error)) << std::string(error.begin(), error.end());
  Gdiplus::Bitmap back(file.wstring().c_str());
  ASSERT_EQ(back.GetLastStatus(), Gdiplus::Ok);
  // 400 by 300 agrees with the world origin lying at pixel (200, 150), the middle of the port.
  EXPECT_EQ(back.GetWidth(), 400u);
  EXPECT_EQ(back.GetHeight(), 300u);
  std::filesystem::remove(file);
  // An empty path must be reported as a failure.
  EXPECT_FALSE(vorlane::host::SaveViewImage(Top(), doc.get(), L"", error));
}

TEST_F(ViewPaintTest, EachViewHasAWindowOfItsPortSizeInTheMainWindow) {
  std::vector<HWND> windows;
  for (CRhinoView* view : vorlane::host::StandardViews()) {
    const HWND hwnd = view->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(view->GetSafeHwnd(), hwnd) << "made once";
    EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), vorlane::host::MainWindow());
    RECT client;
    GetClientRect(hwnd, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    EXPECT_EQ(client.right, view->ActiveViewport().VP().ScreenPortWidth());
    EXPECT_EQ(client.bottom, view->ActiveViewport().VP().ScreenPortHeight());
    windows.push_back(hwnd);
  }
  // Side by side: no two views share a screen place.
  for (size_t i = 0; i < windows.size(); ++i)
    for (size_t j = i + 1; j < windows.size(); ++j) {
      RECT a, b, overlap;
      GetWindowRect(windows[i], &a);
      GetWindowRect(windows[j], &b);
      // IntersectRect returns false for an empty overlap, so windows that merely touch along an
      // edge pass.
      EXPECT_FALSE(IntersectRect(&overlap, &a, &b)) << i << " " << j;
    }
  // A view's window takes no clicks: they reach the main window under it.
  RECT r;
  GetWindowRect(windows[0], &r);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), vorlane::host::MainWindow());
  DestroyWindow(windows[0]);
  // The destroyed window was the first standard view's. The check of a fresh handle relies on that
  // view being Top.
  const HWND again = Top().GetSafeHwnd();
  EXPECT_TRUE(IsWindow(again)) << "made again after it was destroyed";
  EXPECT_NE(again, windows[0]);
}

}  // namespace
