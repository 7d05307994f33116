/*
 * Works out the user's locale from environment variables and translates between Windows locale
 * names and numeric ids through a fixed table. A query reads the variables, rewrites the POSIX
 * value as a Windows name, then copies that name out or looks up its id. No result is cached, so a
 * changed variable shows in the next call.
 */
#include "win_locale.h"

#include <cwctype>
#include <string>
#include <string_view>

#include "win_env.h"
#include "win_error.h"

namespace {

struct KnownLocale {
  LCID id;
  const wchar_t* name;
};

// The locales a user of the plug-in is likely to have, with their Windows ids.
constexpr KnownLocale kKnownLocales[] = {
    {0x0004, L"zh-Hans"}, {0x0007, L"de"},      {0x0009, L"en"},      {0x000C, L"fr"},      {0x0011, L"ja"},
    {0x0012, L"ko"},      {0x0019, L"ru"},      {0x7C04, L"zh-Hant"}, {0x0404, L"zh-TW"},   {0x0405, L"cs-CZ"},
    {0x0407, L"de-DE"},   {0x0409, L"en-US"},   {0x040C, L"fr-FR"},   {0x0410, L"it-IT"},   {0x0411, L"ja-JP"},
    {0x0412, L"ko-KR"},   {0x0413, L"nl-NL"},   {0x0415, L"pl-PL"},   {0x0416, L"pt-BR"},   {0x0419, L"ru-RU"},
    {0x041F, L"tr-TR"},   {0x0804, L"zh-CN"},   {0x0807, L"de-CH"},   {0x0809, L"en-GB"},   {0x0816, L"pt-PT"},
    {0x0C04, L"zh-HK"},   {0x0C07, L"de-AT"},   {0x0C09, L"en-AU"},   {0x0C0A, L"es-ES"},   {0x0C0C, L"fr-CA"},
    {0x1004, L"zh-SG"},   {0x1009, L"en-CA"},   {0x1404, L"zh-MO"},
};

constexpr const wchar_t* kFallbackLocale = L"en-US";

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

std::wstring Variable(const wchar_t* name) {
  // Put back after the lookup, so that probing an unset variable leaves the caller's last error
  // alone.
  const DWORD errorBefore = GetLastError();
  wchar_t buffer[256];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 256);
  SetLastError(errorBefore);
  // Longer values are no locale names.
  return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

// "ll_CC.codeset@modifier" -> "ll-CC"; empty when the value names no locale.
std::wstring WindowsNameOf(std::wstring_view posix) {
  // Without either mark `end` is npos and the whole value is kept.
  const std::size_t end = posix.find_first_of(L".@");
  posix = posix.substr(0, end);
  if (posix.empty() || posix == L"C" || posix == L"POSIX") return {};
  std::wstring result;
  std::size_t index = 0;
  std::size_t start = 0;
  // The <= gives a trailing separator one more pass: "en_" yields an empty second part and is
  // rejected, while "en" leaves start at 3 and ends the loop.
  while (start <= posix.size()) {
    std::size_t stop = posix.find_first_of(L"_-", start);
    if (stop == std::wstring_view::npos) stop = posix.size();
    const std::wstring_view part = posix.substr(start, stop - start);
    if (part.empty() || part.size() > 8) return {};
    for (wchar_t c : part)
      if (!IsAsciiLetter(c) && !(index > 0 && IsAsciiDigit(c))) return {};
    if (index == 0 && part.size() < 2) return {};
    if (index > 0) result += L'-';
    for (std::size_t i = 0; i < part.size(); ++i) {
      wchar_t c = AsciiLower(part[i]);
      // The first part is exempt, so a two-letter language stays in lower case. Parts of other
      // lengths do too: "es_419" becomes "es-419".
      if (index > 0 && (part.size() == 2 || (part.size() == 4 && i == 0))) c = AsciiUpper(c);
      result += c;
    }
    ++index;
    start = stop + 1;
  }
  return result;
}

std::wstring UserLocaleName() {
  for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LANG"}) {
    const std::wstring value = Variable(name);
    if (value.empty()) continue;
    const std::wstring windowsName = WindowsNameOf(value);
    // The first non-empty variable decides even when it names no locale: LC_ALL=C with
    // LANG=de_DE.UTF-8 gives "en-US", not "de-DE".
    return windowsName.empty() ? std::wstring(kFallbackLocale) : windowsName;
  }
  return kFallbackLocale;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// No table entry has the id 0, so 0 can stand for "not found".
LCID IdOf(std::wstring_view name) {
  for (const KnownLocale& known : kKnownLocales)
    if (EqualNoCase(known.name, name)) return known.id;
  return 0;
}

int CopyName(const std::wstring& value, LPWSTR name, int size) {
  // Counts the terminator: "en-US" needs 6. A smaller buffer is left untouched.
  const int needed = static_cast<int>(value.size()) + 1;
  if (!name || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  value.copy(name, value.size());
  name[value.size()] = L'\0';
  return needed;
}

}  // namespace

int GetUserDefaultLocaleName(LPWSTR name, int size) { return CopyName(UserLocaleName(), name, size); }

LANGID GetUserDefaultUILanguage() {
  // A well-formed name outside the table, such as "sv-SE", ends up as LOCALE_CUSTOM_UNSPECIFIED
  // here, whereas LocaleNameToLCID reports 0 for it.
  const LCID id = IdOf(UserLocaleName());
  return static_cast<LANGID>(id ? id : LOCALE_CUSTOM_UNSPECIFIED);
}

LCID GetUserDefaultLCID() { return MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT); }

int LCIDToLocaleName(LCID locale, LPWSTR name, int size, DWORD /*flags*/) {
  // These two ids are not in the table, so they must be handled before the search.
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) return CopyName(UserLocaleName(), name, size);
  // Succeeds with 1, the terminator alone, which keeps it distinct from the 0 of a failure.
  if (locale == LOCALE_INVARIANT) return CopyName(std::wstring(), name, size);
  for (const KnownLocale& known : kKnownLocales)
    if (known.id == locale) return CopyName(known.name, name, size);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LCID LocaleNameToLCID(LPCWSTR name, DWORD /*flags*/) {
  const LCID id = name ? IdOf(name) : IdOf(UserLocaleName());
  if (!id) SetLastError(ERROR_INVALID_PARAMETER);
  return id;
}
