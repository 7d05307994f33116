#pragma once
// One number through a printf format into text as long as the number needs.
// A fixed array sized for everyday values cuts "%.2f" of 1e300 short (303
// characters), and a wide swprintf then leaves no terminator at all; these
// measure first, so every value gives the whole text the format gives.
#include <string>

// `format` holds exactly one conversion that takes a double ("%.2f", "%f",
// "%.3f", ...). Numbers use the current C locale, as printf's do.
std::string FormatDoubleNarrow(const char* format, double value);
// The same text, widened (a number's text is ASCII).
std::wstring FormatDouble(const char* format, double value);
