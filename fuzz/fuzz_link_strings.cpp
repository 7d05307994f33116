// libFuzzer target: the readers of the link strings objects carry. The first
// byte picks one; the rest is the text (bytes widened one to one). Even: a
// rest pivot ("Tamsorin.GD1.ReferencePivot"); an accepted point formats and
// reads back bit for bit. Odd: a GUID list ("Tamsorin.Curl1.ControlStack");
// the ids it yields are non-nil and distinct, and formatted with ";" they
// read back as the same list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "evaluation/GD1Chains.h"
#include "guid_list_promise.h"

namespace {

ON_wString Widen(const std::uint8_t* data, std::size_t size) {
  ON_wString text;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != 0) text += (wchar_t)data[i];
  return text;
}

void Point(const ON_wString& text) {
  ON_3dPoint p;
  if (!ParsePointString(text, p)) return;
  if (!p.IsValid()) __builtin_trap();
  ON_3dPoint back;
  if (!ParsePointString(FormatPointString(p), back)) __builtin_trap();
  if (std::memcmp(&p, &back, sizeof p) != 0) __builtin_trap();
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ON_wString text = Widen(data + 1, size - 1);
  if (data[0] % 2 == 0)
    Point(text);
  else
    CheckGuidListPromise(text);
  return 0;
}
