// libFuzzer target: the curve template file reader (UTF-8 with or without
// the mark, UTF-16LE). Whatever it accepts, formatted as a template file
// again and read back, gives the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveTemplates.h"
#include "speedcurve/JsonMin.h"

namespace {

bool SameKeyBits(const std::vector<SpeedCurveKey>& a, const std::vector<SpeedCurveKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x[6] = {a[i].t, a[i].value, a[i].inSlope, a[i].outSlope, a[i].inWeight, a[i].outWeight};
    const double y[6] = {b[i].t, b[i].value, b[i].inSlope, b[i].outSlope, b[i].inWeight, b[i].outWeight};
    if (std::memcmp(x, y, sizeof x) != 0 || a[i].mode != b[i].mode) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kTemplateFileMaxBytes) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text;
  SpeedCurveTemplate tmpl;
  if (!DecodeTemplateText(bytes, text) || !ParseTemplateFile(text, tmpl)) return 0;
  // Saved again: the text a file gets, as the bytes written, decoded back.
  std::wstring saved;
  std::string utf8;
  if (!FormatTemplateFile(tmpl, saved) || !WideToUtf8(saved, utf8)) std::abort();
  std::wstring reread;
  SpeedCurveTemplate back;
  if (!DecodeTemplateText("\xEF\xBB\xBF" + utf8, reread) || !ParseTemplateFile(reread, back)) std::abort();
  if (!SameKeyBits(tmpl.keys, back.keys)) std::abort();
  return 0;
}
