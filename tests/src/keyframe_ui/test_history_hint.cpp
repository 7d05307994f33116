// When the history-recording hint shows, and what it draws.
#include <gtest/gtest.h>

#include "keyframe_ui/HistoryHintWidget.h"

namespace {

using vorlane::commands::DrawHistoryHintContent;
using vorlane::commands::HistoryHintBadgeRect;
using vorlane::commands::HistoryHintFitsView;
using vorlane::commands::HistoryHintState;

TEST(HistoryHintState, FollowsRecordingArmingAndTheSetting) {
  struct Step {
    int depth;
    bool recording, armed, setting;
    bool shown;
    const char* what;
  } steps[] = {
      {0, false, false, true, false, "idle, nothing on"},
      {0, true, false, false, false, "recording, but the setting is off"},
      {0, true, false, true, true, "recording"},
      {0, false, true, true, true, "armed for the next command while idle"},
      {1, false, false, true, true, "the command that consumed the flag runs: still shown"},
      {2, false, false, true, true, "a nested command inside it"},
      {1, false, false, true, true, "back in the outer command"},
      {0, false, false, true, false, "the command ended"},
      {1, false, false, true, false, "the next command was never armed"},
  };
  HistoryHintState state;
  for (const Step& s : steps) EXPECT_EQ(state.Update(s.depth, s.recording, s.armed, s.setting), s.shown) << s.what;
}

TEST(HistoryHintState, ArmingInsideACommandLastsUntilItEnds) {
  HistoryHintState state;
  EXPECT_TRUE(state.Update(1, false, true, true));
  EXPECT_TRUE(state.Update(1, false, false, true));
  EXPECT_FALSE(state.Update(0, false, false, true));
}

TEST(HistoryHintView, NeedsFortySixPixelsEachWay) {
  EXPECT_TRUE(HistoryHintFitsView(46, 46));
  EXPECT_FALSE(HistoryHintFitsView(45, 100));
  EXPECT_FALSE(HistoryHintFitsView(100, 45));
}

TEST(HistoryHintBadge, SitsBottomRightAndNeverLeavesTheTextArea) {
  const Gdiplus::RectF view(0, 0, 400, 300);
  const Gdiplus::RectF badge = HistoryHintBadgeRect(view, 100, 16);
  // Text area: (8, 8) to (400 - 5 - 8, 300 - 5 - 8).
  EXPECT_FLOAT_EQ(badge.X + badge.Width, 387.0f);
  EXPECT_FLOAT_EQ(badge.Y + badge.Height, 287.0f);
  EXPECT_FLOAT_EQ(badge.Width, 112.0f);
  const Gdiplus::RectF wide = HistoryHintBadgeRect(view, 1000, 400);
  EXPECT_FLOAT_EQ(wide.X, 8.0f);  // pushed left and up, never past the text area's start
  EXPECT_FLOAT_EQ(wide.Y, 8.0f);
}

TEST(HistoryHintDrawing, GlowFadesFromTheCornerAndTheBadgeIsPurple) {
  Gdiplus::Bitmap bitmap(200, 100);
  Gdiplus::Graphics g(&bitmap);
  DrawHistoryHintContent(g, Gdiplus::RectF(0, 0, 200, 100), L"History recording enabled");
  Gdiplus::Color c;
  ASSERT_EQ(bitmap.GetPixel(199, 98, &c), Gdiplus::Ok);  // the corner: opaque purple
  EXPECT_GT(c.GetA(), 240);
  EXPECT_NEAR(c.GetR(), 166, 2);  // the gradient's last step rounds
  EXPECT_EQ(c.GetG(), 0);
  EXPECT_EQ(c.GetB(), 255);
  ASSERT_EQ(bitmap.GetPixel(1, 98, &c), Gdiplus::Ok);  // the far left end of the bottom glow: nearly clear
  EXPECT_LT(c.GetA(), 16);
  ASSERT_EQ(bitmap.GetPixel(198, 1, &c), Gdiplus::Ok);  // the top of the right glow: nearly clear
  EXPECT_LT(c.GetA(), 16);
  ASSERT_EQ(bitmap.GetPixel(100, 40, &c), Gdiplus::Ok);  // above the badge: untouched
  EXPECT_EQ(c.GetA(), 0);
  // The badge's bottom-right corner, in its padding, is solid purple.
  ASSERT_EQ(bitmap.GetPixel(186, 86, &c), Gdiplus::Ok);
  EXPECT_EQ(c.GetA(), 255);
  EXPECT_EQ(c.GetR(), 166);
  EXPECT_EQ(c.GetB(), 255);
}

}  // namespace
