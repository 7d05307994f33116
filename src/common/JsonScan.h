#pragma once
// The search-based JSON reading that the network replies and the AI curve
// exchange share. Not a parser: the first occurrence of the quoted key
// anywhere in the text is taken, and the value after it read. Everything
// stays inside the text; texts are UTF-8 bytes, keys plain ASCII.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Position just after the first "key" (quotes included); npos when absent.
std::size_t JsonKeyEnd(std::string_view json, std::string_view key);
// Position of the key's value: past the first colon after the key and the
// blanks behind it; npos when the key, the colon or anything after is missing.
std::size_t JsonValueStart(std::string_view json, std::string_view key);
// The string whose opening quote stands at `at`: the escapes \" \\ \/ \b \f
// \n \r \t and \uXXXX (a surrogate pair becomes one code point) decoded; a
// backslash before any other byte, or before a \u without four hex digits,
// gives that byte. False, `out` untouched, without an opening or closing quote.
bool JsonReadStringAt(std::string_view json, std::size_t at, std::string& out);
// true or false when the text at `at` starts with that literal.
bool JsonReadBoolAt(std::string_view json, std::size_t at, bool& value);
// The objects of the first array after the key, each from its opening to its
// matching closing brace (braces and brackets inside strings do not count).
// `objects` is emptied first; true when the key and an opening bracket after
// it were found, also when the array holds no object.
bool JsonObjectsOfArray(std::string_view json, std::string_view key, std::vector<std::string>& objects);
