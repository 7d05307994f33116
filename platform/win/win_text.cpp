/*
 * Converts text between UTF-8 and wide strings, through two plain string functions and two
 * Win32-style calls built on the same conversions. Each Win32-style call checks its arguments,
 * works out the input length, converts into a temporary string and lets one shared routine apply
 * the output buffer rules. Failures return 0 with the last error set.
 */
#include "win_text.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "on_string.h"
#include "win_error.h"

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

namespace vorlane::win {

std::string ToUtf8(std::wstring_view wide) { return ON_WideToUtf8(wide); }

std::wstring FromUtf8(std::string_view utf8) { return ON_Utf8ToWide(utf8); }

}  // namespace vorlane::win

namespace {

// The checks both conversions share; false with the last error set.
bool CodePageArgumentsValid(UINT codePage, DWORD flags, const void* input, int length, int outputSize) {
  // These checks come before the flags check, so a call with both a bad argument and a flag
  // reports ERROR_INVALID_PARAMETER. An explicit length of 0 is refused, which keeps a result of 0
  // free to mean failure.
  if (codePage != CP_UTF8 || !input || length < -1 || length == 0 || outputSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  return true;
}

// Copies the converted text out under the buffer rule; `count` its length.
template <typename Char>
int CopyConverted(const Char* converted, std::size_t count, Char* output, int outputSize) {
  // The result is an int, so a longer count could not be returned, not even for a size query.
  if (count > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This comes before the null check because a size query may pass no buffer.
  if (outputSize == 0) return static_cast<int>(count);
  // The text is copied whole or not at all; a buffer that is too small is left untouched.
  if (!output || count > static_cast<std::size_t>(outputSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, converted, count * sizeof(Char));
  return static_cast<int>(count);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  if (!CodePageArgumentsValid(codePage, flags, text, length, wideSize)) return 0;
  // -1: the terminator is converted too and counts in the result.
  const std::size_t bytes = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  // With an explicit length no terminator is added: "abc" with length 3 gives 3 characters, while
  // length -1 converts 4 bytes and returns 4.
  const std::wstring converted = vorlane::win::FromUtf8(std::string_view(text, bytes));
  return CopyConverted(converted.data(), converted.size(), wide, wideSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                        LPCSTR defaultChar, BOOL* usedDefault) {
  if (!CodePageArgumentsValid(codePage, flags, wide, length, textSize)) return 0;
  if (defaultChar || usedDefault) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t count = length == -1 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(length);
  // The size query (the usual first call) only counts.
  if (textSize == 0) return CopyConverted<char>(nullptr, ON_WideToUtf8Length(std::wstring_view(wide, count)), nullptr, 0);
  const std::string converted = vorlane::win::ToUtf8(std::wstring_view(wide, count));
  return CopyConverted(converted.data(), converted.size(), text, textSize);
}
