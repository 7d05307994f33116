/*
 * Formats one double in a stack buffer, and again in a string of the measured size only when the
 * text did not fit.
 */
#include "common/NumberText.h"

#include <cstdio>

std::string FormatDoubleNarrow(const char* format, double value) {
  char small[64];
  const int length = std::snprintf(small, sizeof small, format, value);
  if (length < 0) return std::string();
  // The length excludes the terminator: 63 characters fit here, 64 need the second pass.
  if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::wstring FormatDouble(const char* format, double value) {
  const std::string narrow = FormatDoubleNarrow(format, value);
  return std::wstring(narrow.begin(), narrow.end());
}
