#pragma once
// The user's locale. Windows keeps it in the user profile; here it comes from
// the POSIX locale variables of the process: the first non-empty one of
// LC_ALL, LC_MESSAGES and LANG. A value "ll_CC.codeset@modifier" is given as
// the Windows locale name "ll-CC" (codeset and modifier dropped, '_' turned
// into '-', the language in lower case, a two-letter region in upper case, a
// four-letter script in title case: "zh_hant_tw" -> "zh-Hant-TW"). No
// variable, "C", "POSIX", "C.<codeset>" or a value that is not a locale name
// stands for "en-US", the locale of a fresh Windows installation. The same
// locale serves as the user locale and as the UI language.
#include "win_types.h"

typedef WORD LANGID;
typedef DWORD LCID;

#define LOCALE_NAME_MAX_LENGTH 85
#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_CUSTOM_UNSPECIFIED 0x1000
#define LOCALE_NAME_USER_DEFAULT nullptr

// Copies the user's locale name; returns its length with the terminator, or 0
// with ERROR_INSUFFICIENT_BUFFER when it does not fit in `size` characters.
int GetUserDefaultLocaleName(LPWSTR name, int size);
// The language id of the user's locale; LOCALE_CUSTOM_UNSPECIFIED for a
// locale this stand-in has no id for.
LANGID GetUserDefaultUILanguage();
LCID GetUserDefaultLCID();
// The name of a locale id (LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT give
// the user's locale, LOCALE_INVARIANT the empty name); same result rule as
// GetUserDefaultLocaleName, and 0 with ERROR_INVALID_PARAMETER for an id
// without a name. `flags` is ignored.
int LCIDToLocaleName(LCID locale, LPWSTR name, int size, DWORD flags);
// The id of a locale name (compared ignoring case; null is the user's locale);
// 0 with ERROR_INVALID_PARAMETER for a name without an id.
LCID LocaleNameToLCID(LPCWSTR name, DWORD flags);
