#pragma once
// The platform's one printf-style formatter for wide text, with the Windows
// wide-printf rules, behind ON_wString::Format and the host's Print:
//   %s %ls %ws  a wide string (const wchar_t*)     %S %hs  a narrow UTF-8 string (const char*)
//   %c %lc %wc  a wide character (passed as int)   %C %hc  a narrow character (int)
//   %d %i %u %o %x %X with hh h l ll z j t I I32 I64 sizes
//   %f %F %e %E %g %G %a %A (double; l accepted)   %p  pointer as 16 upper-case hex digits
//   %%, flags "- + space # 0", widths and precisions, "*" for either (an int argument;
//   a negative width means left-justified, a negative precision means none).
// A null string argument prints "(null)", cut by the precision like any text.
// The 0 flag pads strings and characters with zeros, as Windows does.
// Numbers always use the C locale (a '.' decimal point), whatever the process locale.
// Refused formats (false, empty output, no argument read): %n, unknown conversions or
// sizes (including L), positional arguments, a format ending inside a conversion,
// a null format, and widths or numeric precisions above ON_FormatMaxField.
#include <cstdarg>
#include <string>

// Largest width, and largest precision of a number, a format may ask for.
inline constexpr int ON_FormatMaxField = 1000000;

bool ON_FormatWide(std::wstring& out, const wchar_t* format, va_list args);
// Empty when the format is refused.
std::wstring ON_FormatWideString(const wchar_t* format, ...);

// One letter per argument the format reads, in order:
//   'i' int (any int-sized integer, %c excepted)   'l' long   'L' long long or intmax_t
//   'z' size_t or ptrdiff_t   'd' double   'w' wide string   'n' narrow string
//   'c' character   'p' pointer   '*' an int read by a star width or precision.
// A translated format is safe to use in place of the original when both signatures
// are equal. False, with an empty signature, for a refused format.
bool ON_FormatConversionSignature(const wchar_t* format, std::wstring& signature);
