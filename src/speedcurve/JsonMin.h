#pragma once
// The few JSON text operations the AI exchange needs, without a JSON
// library: escaping of string values for the writer, and three search-based
// readers. The readers are not a parser: they find the first occurrence of
// the quoted key anywhere in the text (depth and context are not looked at)
// and read the value after it. They accept any bytes, never read outside the
// text and report only whether the value was found; an output is left as it
// was when its value is not found (the array reader empties its list first).
// Texts are UTF-8 bytes; keys plain ASCII.
#include <string>
#include <string_view>
#include <vector>

// The text with every backslash, double quote and byte below 0x20 escaped
// (\\, \", \n, \r, \t, and \u00XX for the other control bytes), without the
// surrounding quotes. Bytes from 0x20 up, multi-byte UTF-8 included, are
// copied unchanged.
std::string EscapeJsonText(std::string_view utf8);

// The string value of the key: the escapes \" \\ \/ \b \f \n \r \t and
// \uXXXX (a surrogate pair becomes one code point) are decoded; a backslash
// before any other byte, or before a \u without four hex digits, gives that
// byte. False (value untouched) without a closing quote.
bool JsonFindString(std::string_view json, std::string_view key, std::string& value);

// true or false when the value starts with that literal (whatever follows it).
bool JsonFindBool(std::string_view json, std::string_view key, bool& value);

// The texts of the objects of the array after the key, each from its opening
// to its matching closing brace (braces and brackets inside strings do not
// count). True when the key and an opening bracket after it were found, also
// when the array holds no object.
bool JsonFindObjectArray(std::string_view json, std::string_view key, std::vector<std::string>& objects);

// Conversions through the system's UTF-8 code page, without flags: the output
// is cleared first; an empty input succeeds with an empty output; malformed
// input becomes U+FFFD.
bool WideToUtf8(const std::wstring& wide, std::string& utf8);
bool Utf8ToWide(const std::string& utf8, std::wstring& wide);
