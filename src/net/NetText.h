#pragma once
// Text and JSON helpers of the network services. Replies are not parsed:
// each reader finds the first place where the quoted key occurs anywhere in
// the text (nesting and strings are not understood) and reads the value after
// the next colon. Request bodies are put together by the callers from values
// passed through JsonEscape. JSON texts are UTF-8 byte strings.
#include <string>
#include <string_view>
#include <vector>

#include "win_types.h"

// Conversions with U+FFFD for what is not valid; an empty input gives an empty result.
std::string Utf16ToUtf8(std::wstring_view text);
std::wstring Utf8ToUtf16(std::string_view text);
// Without leading and trailing blanks, tabs, carriage returns and line feeds
// (other white space stays).
std::wstring TrimWhitespace(std::wstring_view text);
// Every character through towlower.
std::wstring ToLowerCase(std::wstring_view text);
// The system's text for a Win32 error code, trimmed; empty for 0 and for
// codes without a text.
std::wstring GetSystemErrorText(DWORD code);
// The trimmed url (else the trimmed fallback; else empty) without trailing
// slashes and backslashes, with "https://" put in front when it has no
// "://", and plain http turned into https unless it names a loopback host.
std::wstring NormalizeUrl(std::wstring_view url, std::wstring_view fallback);
// An http(s) URL as WinHttpCrackUrl splits it: the host, the port, the path
// with its query and fragment, and whether it is https.
struct UrlParts {
  std::wstring host;
  WORD port = 0;
  std::wstring pathAndExtra;
  bool secure = false;
};
// False, with the thread's last error set, when the URL does not split.
bool SplitUrl(std::wstring_view url, UrlParts& parts);
// Whether the URL splits and its host is localhost, 127.0.0.1 or ::1.
bool IsLoopbackUrl(std::wstring_view url);

// The text escaped for use between double quotes: the two-character escapes
// of backspace, tab, line feed, form feed, carriage return, the quote and the
// backslash, \u00XX for other bytes below 32; everything else unchanged.
std::string JsonEscape(std::string_view text);
// The string value of the first occurrence of the key (escapes decoded,
// \u pairs joined); false, value empty, when it is missing, not a string or
// not closed.
bool JsonGetString(std::string_view json, std::string_view key, std::string& value);
// true or false, compared on the first four or five characters after the
// colon; the value is left as it was on failure.
bool JsonGetBool(std::string_view json, std::string_view key, bool& value);
// A decimal integer, also inside quotes; digits after a point are ignored;
// the low 32 bits are kept. The value is left as it was on failure.
bool JsonGetInt(std::string_view json, std::string_view key, int& value);
// The texts of the objects directly inside the first array after the key,
// braces included; true once the array was found, even when it holds none.
bool JsonGetObjectArray(std::string_view json, std::string_view key, std::vector<std::string>& objects);
