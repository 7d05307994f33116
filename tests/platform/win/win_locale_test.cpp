/*
 * Checks that the user's locale comes from the POSIX variables LC_ALL, LC_MESSAGES and LANG, and
 * that the Win32 calls hand it out as a name, a language id or an LCID. The tests name these
 * variables in an EnvironmentGuard first, set them through Apply and then ask the Win32 layer. The
 * answer follows the environment at the time of the call, so one test can switch locales several
 * times.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win/win_test_support.h"
#include "win_api.h"
#include "win_locale.h"

using vorlane::win::test::EnvironmentGuard;

namespace {

struct LocaleVariables {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
};

// Null removes the variable while an empty string sets it to empty; the table needs both cases
// kept apart.
void SetOrUnset(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

void Apply(const LocaleVariables& variables) {
  SetOrUnset("LC_ALL", variables.lcAll);
  SetOrUnset("LC_MESSAGES", variables.lcMessages);
  SetOrUnset("LANG", variables.lang);
}

std::wstring UserLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int n = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // The result counts the terminator, so zh-CN gives 6. A failed call returns 0 and is caught
  // here, since even an empty name would need 1.
  EXPECT_EQ(n, static_cast<int>(std::wstring(name).size()) + 1);
  return name;
}

TEST(Locale, NameFromTheFirstSetVariable) {
  EnvironmentGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  struct Row {
    LocaleVariables variables;
    const wchar_t* expected;
  };
  // A variable counts only when those before it are unset or empty. The encoding after the dot and
  // the modifier after the @ are dropped, underscores become hyphens and the case is normalised,
  // so zh_hant_tw.UTF-8 gives zh-Hant-TW. C, POSIX, malformed names and no variable at all fall
  // back to en-US.
  const Row rows[] = {
      {{nullptr, nullptr, "zh_CN.UTF-8"}, L"zh-CN"},
      {{"de_AT.UTF-8", "fr_FR", "zh_CN.UTF-8"}, L"de-AT"},
      {{"", "fr_FR@euro", "zh_CN.UTF-8"}, L"fr-FR"},  // empty counts as unset
      {{nullptr, nullptr, "zh_TW.Big5"}, L"zh-TW"},
      {{nullptr, nullptr, "ZH_cn"}, L"zh-CN"},
      {{nullptr, nullptr, "zh_hant_tw.UTF-8"}, L"zh-Hant-TW"},
      {{nullptr, nullptr, "es_419.UTF-8"}, L"es-419"},
      {{nullptr, nullptr, "ja"}, L"ja"},
      {{nullptr, nullptr, "C.UTF-8"}, L"en-US"},
      {{nullptr, nullptr, "POSIX"}, L"en-US"},
      {{"C", nullptr, "zh_CN.UTF-8"}, L"en-US"},  // LC_ALL=C wins over LANG
      {{nullptr, nullptr, "not a locale!"}, L"en-US"},
      {{nullptr, nullptr, "x_CN"}, L"en-US"},
      {{nullptr, nullptr, nullptr}, L"en-US"},
  };
  for (const Row& row : rows) {
    Apply(row.variables);
    EXPECT_EQ(UserLocale(), row.expected) << (row.variables.lang ? row.variables.lang : "(no LANG)");
  }
}

TEST(Locale, BufferRule) {
  EnvironmentGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  Apply({nullptr, nullptr, "zh_CN.UTF-8"});
  wchar_t name[6];
  EXPECT_EQ(GetUserDefaultLocaleName(name, 6), 6);  // "zh-CN" and the terminator
  EXPECT_EQ(std::wstring(name), L"zh-CN");
  SetLastError(ERROR_SUCCESS);
  // Five characters hold the name but not its terminator, and the call fails instead of cutting
  // the name.
  EXPECT_EQ(GetUserDefaultLocaleName(name, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Locale, LanguageIdsAndNames) {
  EnvironmentGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  Apply({nullptr, nullptr, "zh_TW.UTF-8"});
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0404);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0404u);
  Apply({nullptr, nullptr, "eo_XX.UTF-8"});  // a locale without an id
  EXPECT_EQ(GetUserDefaultUILanguage(), LOCALE_CUSTOM_UNSPECIFIED);

  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  EXPECT_EQ(LCIDToLocaleName(MAKELCID(0x0804, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0), 6);
  EXPECT_EQ(std::wstring(name), L"zh-CN");
  // LANG is still eo_XX, so the user default resolves to that name although it has no id of its
  // own.
  EXPECT_EQ(LCIDToLocaleName(LOCALE_USER_DEFAULT, name, LOCALE_NAME_MAX_LENGTH, 0), 6);
  EXPECT_EQ(std::wstring(name), L"eo-XX");
  // The invariant name is empty, so success is 1 for the terminator alone, distinct from the 0 of
  // a failure.
  EXPECT_EQ(LCIDToLocaleName(LOCALE_INVARIANT, name, LOCALE_NAME_MAX_LENGTH, 0), 1);
  EXPECT_EQ(std::wstring(name), L"");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LCIDToLocaleName(LOCALE_CUSTOM_UNSPECIFIED, name, LOCALE_NAME_MAX_LENGTH, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Names match in any case, a language with only a script has an id too, and an unknown name
  // gives 0.
  EXPECT_EQ(LocaleNameToLCID(L"ZH-hk", 0), 0x0C04u);
  EXPECT_EQ(LocaleNameToLCID(L"zh-Hans", 0), 0x0004u);
  EXPECT_EQ(LocaleNameToLCID(L"xx-YY", 0), 0u);
}

}  // namespace
