#pragma once
// Narrow (UTF-8) <-> wide conversions for the boundary with the Linux system.
// Invalid input becomes U+FFFD; never fails.
#include <string>
#include <string_view>

#include "win_types.h"

namespace vorlane::win {

std::string ToUtf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view utf8);

}  // namespace vorlane::win

// ---- the code-page calls, for the UTF-8 code page only ----
#define CP_UTF8 65001u
// Win32 rules: a length of -1 means up to and including the terminator; an
// output size of 0 asks for the length needed (in characters or bytes);
// otherwise the converted length, or 0 with ERROR_INSUFFICIENT_BUFFER when it
// does not fit. Malformed UTF-8 and wide values that are no Unicode scalar
// (lone surrogates) become U+FFFD, as without MB_ERR_INVALID_CHARS. 0 with
// ERROR_INVALID_PARAMETER for another code page, a null input or a negative
// length other than -1; 0 with ERROR_INVALID_FLAGS for any flag. The default
// character arguments must be null for UTF-8, as on Windows.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                        LPCSTR defaultChar, BOOL* usedDefault);
