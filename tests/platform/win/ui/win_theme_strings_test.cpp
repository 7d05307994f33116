// The visual-styles library as code loads it at run time, and string tables
// read with LoadStringW and CString::LoadString.
#include <gtest/gtest.h>

#include "afxwin.h"
#include "uxtheme.h"

namespace {

// Checks SetWindowTheme, both fetched from uxtheme.dll at run time and called directly, then
// string tables read through LoadStringW and CString, and last a few input metrics. The string
// tests share a fixture that registers one table under the program's own module before each test.
typedef HRESULT(WINAPI* SetWindowThemeProc)(HWND, LPCWSTR, LPCWSTR);

TEST(ThemeTest, SetWindowThemeIsFoundInUxthemeAndRemembersTheNames) {
  const HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
  ASSERT_NE(uxtheme, nullptr);
  // The detour through a plain function pointer type avoids a compiler warning about casting
  // between unlike signatures.
  const auto setTheme =
      reinterpret_cast<SetWindowThemeProc>(reinterpret_cast<void (*)()>(GetProcAddress(uxtheme, "SetWindowTheme")));
  ASSERT_NE(setTheme, nullptr);
  HWND bar = CreateWindowExW(0, WC_SCROLLBARW, L"", WS_POPUP, 0, 0, 100, 17, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  // The non-empty start values show that the later call really writes the empty names.
  std::wstring app = L"x", list = L"x";
  EXPECT_FALSE(vorlane::win::WindowThemeNames(bar, app, list));
  EXPECT_EQ(setTheme(bar, L"", L""), S_OK);
  ASSERT_TRUE(vorlane::win::WindowThemeNames(bar, app, list));
  EXPECT_EQ(app, L"");
  EXPECT_EQ(list, L"");
  EXPECT_EQ(SetWindowTheme(bar, L"Explorer", nullptr), S_OK);
  ASSERT_TRUE(vorlane::win::WindowThemeNames(bar, app, list));
  EXPECT_EQ(app, L"Explorer");
  DestroyWindow(bar);
  // The window is gone by now, so its handle is refused.
  EXPECT_EQ(setTheme(bar, L"", L""), E_INVALIDARG);
}

class StringTableTest : public testing::Test {
 protected:
  void SetUp() override {
    module = GetModuleHandleW(nullptr);
    // String tables are stored in blocks of 16 ids: 1 and 15 share a block, 17 lies in the next
    // one (16 to 31), and 4000 is far off in its own.
    ASSERT_TRUE(vorlane::win::RegisterStringTable(
        module, {{1, L"Play"}, {15, L"Stop"}, {17, L"Keyframe \u00e9t\u00e9 \U0001F3AC"}, {4000, L"Timeline"}}));
  }
  HMODULE module = nullptr;
};

TEST_F(StringTableTest, StringsComeBackWholeTruncatedOrByPointer) {
  wchar_t buffer[32];
  struct Row {
    UINT id;
    const wchar_t* text;
  };
  for (const Row& row : {Row{1, L"Play"}, Row{15, L"Stop"}, Row{17, L"Keyframe \u00e9t\u00e9 \U0001F3AC"},
                         Row{4000, L"Timeline"}}) {
    const int n = LoadStringW(module, row.id, buffer, 32);
    EXPECT_EQ(std::wstring(buffer), row.text) << row.id;
    EXPECT_EQ(n, static_cast<int>(std::wcslen(row.text)));
  }
  // The size of 5 includes the terminator, so four characters of "Timeline" fit.
  EXPECT_EQ(LoadStringW(module, 4000, buffer, 5), 4);
  EXPECT_EQ(std::wstring(buffer), L"Time");
  LPCWSTR pointer = nullptr;
  // With a size of 0 the call stores a pointer to the string itself. That string need not end in a
  // null, so the returned length of 4 is used to read it.
  EXPECT_EQ(LoadStringW(module, 1, reinterpret_cast<LPWSTR>(&pointer), 0), 4);
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(std::wstring(pointer, 4), L"Play");
  // Missing: another id of a block, an empty slot, a block never registered.
  for (UINT missing : {2u, 16u, 900u}) {
    // The mark shows that a failed load empties the buffer.
    buffer[0] = L'x';
    EXPECT_EQ(LoadStringW(module, missing, buffer, 32), 0) << missing;
    EXPECT_EQ(buffer[0], L'\0');
  }
}

TEST_F(StringTableTest, CStringLoadsFromTheResourceHandle) {
  CString s = L"before";
  EXPECT_TRUE(s.LoadString(module, 15));
  EXPECT_EQ(s, CString(L"Stop"));
  EXPECT_FALSE(s.LoadString(module, 3));
  EXPECT_EQ(s, CString(L"Stop"));  // unchanged
  // The one-argument LoadString searches the module set here; the old handle is put back so that
  // other tests are not affected.
  const HINSTANCE old = AfxGetResourceHandle();
  AfxSetResourceHandle(module);
  EXPECT_TRUE(s.LoadString(4000));
  AfxSetResourceHandle(old);
  EXPECT_EQ(s, CString(L"Timeline"));
}

TEST(InputMetricsTest, DragAndDoubleClickMetricsAreThoseOfWindows) {
  EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CYDRAG), 4);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

}  // namespace
