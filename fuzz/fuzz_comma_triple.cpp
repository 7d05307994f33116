// libFuzzer target: the reader of the "Tamsorin.GD1.ReferencePivot" string
// (three comma-separated numbers). Each input byte is one character; a point
// the reader accepts is finite, and written back as "%.17g,%.17g,%.17g" it
// reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keyframe_ui/MotionPreviewConduits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  ON_3dPoint point;
  if (!vorlane::commands::ui::ParseCommaTriple(text.c_str(), point)) return 0;
  if (!point.IsValid()) std::abort();
  wchar_t written[128];
  std::swprintf(written, 128, L"%.17g,%.17g,%.17g", point.x, point.y, point.z);
  ON_3dPoint again;
  if (!vorlane::commands::ui::ParseCommaTriple(written, again) || !(again == point)) std::abort();
  return 0;
}
