// The UTF-8 code-page calls: the length query, the buffer rule, the
// terminator with -1, replacement of malformed input and refused arguments.
#include <gtest/gtest.h>

#include <string>

#include "win_error.h"
#include "win_text.h"

namespace {

TEST(CodePageTest, WideToUtf8FollowsTheBufferRule) {
  // The four characters encode to 1, 2, 3 and 4 bytes, so this one string covers each UTF-8
  // sequence length.
  const std::wstring wide = L"a\u00e9\u4e2d\U0001F600";
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(needed, 1 + 2 + 3 + 4);
  std::string out(needed, '\0');
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), out.data(), needed, nullptr, nullptr), needed);
  EXPECT_EQ(out, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // Three bytes hold "a" and "é" but not the next character. The call then returns 0, not the
  // count of what did fit.
  char small[3];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), small, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // -1 converts the terminator as well.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"ab", -1, nullptr, 0, nullptr, nullptr), 3);
  // A lone surrogate becomes U+FFFD.
  const wchar_t lone[] = {static_cast<wchar_t>(0xD800)};
  char replaced[4] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, replaced, 4, nullptr, nullptr), 3);
  EXPECT_EQ(std::string(replaced, 3), "\xEF\xBF\xBD");
}

TEST(CodePageTest, Utf8ToWideReplacesMalformedBytes) {
  // 0xFF can't occur in UTF-8, so it becomes one U+FFFD and the next byte is read normally: x, é,
  // U+FFFD, y make 4.
  const std::string bytes = "x\xC3\xA9\xFFy";
  const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
  ASSERT_EQ(needed, 4);
  std::wstring out(needed, L'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), out.data(), needed), needed);
  EXPECT_EQ(out, L"x\u00e9\uFFFDy");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
}

TEST(CodePageTest, RefusesOtherCodePagesFlagsAndLengths) {
  wchar_t out[8];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, out, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 8, "a", 1, out, 8), 0);
  // The refusal above left ERROR_INVALID_PARAMETER behind, so this passes only if the refused flag
  // set an error of its own.
  EXPECT_NE(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Only -1 means "up to the terminator"; another negative length is refused.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", -2, out, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, out, 8), 0);
  // Asking whether a default character was used is refused for CP_UTF8, although the other
  // arguments are valid.
  BOOL used = FALSE;
  char text[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, text, 8, nullptr, &used), 0);
}

}  // namespace
