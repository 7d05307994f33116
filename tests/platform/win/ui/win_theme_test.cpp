// Visual-style strings a window was given, and counted beeps.
#include <gtest/gtest.h>

#include <string>

#include "win_theme.h"
#include "win_ui.h"

namespace {

// Window a is themed by two calls and b by none. The null in the second call leaves "Explorer"
// standing, while the empty string counts as a value and replaces "ScrollBar".
TEST(WindowThemeTest, RemembersEachPartAndNullKeepsIt) {
  HWND a = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  std::wstring app = L"x", ids = L"y";
  EXPECT_FALSE(vorlane::win::WindowThemeOf(a, app, ids));  // never themed

  EXPECT_EQ(SetWindowTheme(a, L"Explorer", L"ScrollBar"), S_OK);
  EXPECT_EQ(SetWindowTheme(a, nullptr, L""), S_OK);
  ASSERT_TRUE(vorlane::win::WindowThemeOf(a, app, ids));
  EXPECT_EQ(app, L"Explorer");
  EXPECT_EQ(ids, L"");
  EXPECT_FALSE(vorlane::win::WindowThemeOf(b, app, ids));  // per window

  DestroyWindow(a);
  // The record goes with the window: the lookup fails again, and theming the dead handle is
  // refused with E_INVALIDARG.
  EXPECT_FALSE(vorlane::win::WindowThemeOf(a, app, ids));
  EXPECT_EQ(SetWindowTheme(a, L"", L""), E_INVALIDARG);
  DestroyWindow(b);
}

TEST(WindowThemeTest, BeepsAreCountedWithTheirType) {
  // Taking the count also resets it, so this call discards beeps left by earlier tests.
  vorlane::win::TakeBeepCount();
  EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(vorlane::win::LastBeepType(), static_cast<UINT>(MB_OK));
  EXPECT_EQ(vorlane::win::TakeBeepCount(), 2);
  EXPECT_EQ(vorlane::win::TakeBeepCount(), 0);
}

}  // namespace
