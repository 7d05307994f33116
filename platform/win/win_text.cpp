#include "win_text.h"

#include "on_string.h"

namespace vorlane::win {

std::string ToUtf8(std::wstring_view wide) { return ON_WideToUtf8(wide); }

std::wstring FromUtf8(std::string_view utf8) { return ON_Utf8ToWide(utf8); }

}  // namespace vorlane::win
