// libFuzzer target: the readers of the timeline's per-document strings. The
// first byte picks one; the rest is the text (bytes widened one to one).
// Even: the display order ("Tamsorin.TrackDisplayOrder"); the keys it reads
// are non-nil and distinct, and written back (joined by ";") they read back
// as the same list. Odd: a role label and its hidden flag
// ("Tamsorin.ClipTypeLabel.<id>", "...Hidden.<id>"); a role that is not one
// of the known ones comes back as stored, trimmed, and a blank role or
// hidden flag gives nothing and hides nothing.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "on_string.h"
#include "on_uuid.h"
#include "timeline/TimelineTrackLookup.h"
#include "timeline/TrackDisplayOrder.h"

namespace {

ON_wString Widen(const std::uint8_t* data, std::size_t size) {
  ON_wString text;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != 0) text += (wchar_t)data[i];
  return text;
}

std::vector<ON_UUID> ReadOrder(const ON_wString& text) {
  std::vector<ON_UUID> keys;
  std::set<ON_UUID, ON_UuidByteLess> seen;
  timeline::ForEachGuidInText(text.Array(), [&](const ON_UUID& id) {
    if (ON_UuidIsNil(id)) __builtin_trap();
    if (seen.insert(id).second) keys.push_back(id);
  });
  return keys;
}

void DisplayOrder(const ON_wString& text) {
  const std::vector<ON_UUID> keys = ReadOrder(text);
  ON_wString joined;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) joined += L";";
    joined += ON_UuidToString(keys[i]);
  }
  if (ReadOrder(joined) != keys) __builtin_trap();
}

void RoleLabel(const ON_wString& text) {
  ON_wString trimmed = text;
  trimmed.TrimLeftAndRight();
  const ON_wString label = RoleLabelOfStoredText(text);
  if (trimmed.IsEmpty() != label.IsEmpty()) __builtin_trap();
  bool known = false;
  for (const wchar_t* role : {L"GD1", L"XZ1", L"GD2", L"BZ1", L"YD1"}) known = known || trimmed.EqualOrdinal(role, true);
  if (!known && label != trimmed) __builtin_trap();
  if (trimmed.IsEmpty() && RoleLabelHiddenBy(text)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ON_wString text = Widen(data + 1, size - 1);
  if (data[0] % 2 == 0)
    DisplayOrder(text);
  else
    RoleLabel(text);
  return 0;
}
