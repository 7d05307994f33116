#pragma once
// Narrow (UTF-8) <-> wide conversions for the boundary with the Linux system.
// Invalid input becomes U+FFFD; never fails.
#include <string>
#include <string_view>

namespace vorlane::win {

std::string ToUtf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view utf8);

}  // namespace vorlane::win
