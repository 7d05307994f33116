// libFuzzer target: the strict and the lenient curve-text readers. The input
// is read by both (each byte one character for the strict reader, the raw
// bytes for the lenient one). Whatever a reader accepts, written back with
// WriteSpeedCurveText, reads back to the same keys, and writing those keys
// again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveText.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameKeys(const std::vector<SpeedCurveKey>& a, const std::vector<SpeedCurveKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i].t, b[i].t) || !SameBits(a[i].value, b[i].value) || !SameBits(a[i].inSlope, b[i].inSlope) ||
        !SameBits(a[i].outSlope, b[i].outSlope) || !SameBits(a[i].inWeight, b[i].inWeight) ||
        !SameBits(a[i].outWeight, b[i].outWeight) || a[i].mode != b[i].mode)
      return false;
  return true;
}

std::vector<SpeedCurveKey> FromAi(const std::vector<AiCurveKey>& keys) {
  std::vector<SpeedCurveKey> out;
  for (const AiCurveKey& k : keys) out.push_back(ToSpeedCurveKey(k));
  return out;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::wstring wide;
  wide.reserve(size);
  for (std::size_t i = 0; i < size; ++i) wide.push_back(static_cast<wchar_t>(data[i]));
  std::vector<SpeedCurveKey> keys;
  if (ReadSpeedCurveText(wide, keys)) {
    std::wstring text, again;
    std::vector<SpeedCurveKey> reread;
    if (!WriteSpeedCurveText(keys, text) || !ReadSpeedCurveText(text, reread) || !SameKeys(keys, reread)) std::abort();
    if (!WriteSpeedCurveText(reread, again) || again != text) std::abort();
  }

  std::vector<AiCurveKey> aiKeys;
  if (ParseAiCurveText(bytes, aiKeys)) {
    std::wstring text, again;
    std::vector<AiCurveKey> reread;
    if (!WriteSpeedCurveText(FromAi(aiKeys), text) || !ParseAiCurveText(Narrow(text), reread) ||
        !SameKeys(FromAi(aiKeys), FromAi(reread)))
      std::abort();
    if (!WriteSpeedCurveText(FromAi(reread), again) || again != text) std::abort();
  }
  return 0;
}
