/*
 * Converts between separated text and a list of ids: ParseGuidList cuts out one trimmed entry at a
 * time and LeadingGuid turns it into an id, with nil standing for an entry to drop.
 */
#include "common/GuidList.h"

#include <set>

namespace {

bool IsGuidListGap(wchar_t c) { return c == L' ' || c == L'\t' || c == L';' || c == L',' || c == L'\r' || c == L'\n'; }
bool EndsGuidListEntry(wchar_t c) { return c == L';' || c == L',' || c == L'\r' || c == L'\n'; }
bool IsGuidListBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The id at the start of a trimmed entry: an optional brace, then 36 characters.
ON_UUID LeadingGuid(const wchar_t* begin, const wchar_t* end) {
  if (begin < end && *begin == L'{') ++begin;
  constexpr int kGuidChars = 36;
  // Checked before copying, so a short entry is never read past its end.
  if (end - begin < kGuidChars) return ON_nil_uuid;
  wchar_t text[kGuidChars + 1];
  for (int i = 0; i < kGuidChars; ++i) text[i] = begin[i];
  text[kGuidChars] = 0;
  return ON_UuidFromString(text);
}

}  // namespace

bool ParseGuidList(const wchar_t* text, std::vector<ON_UUID>& ids) {
  ids.clear();
  if (!text) return false;
  std::set<ON_UUID, ON_UuidByteLess> seen;
  const wchar_t* c = text;
  while (*c) {
    while (*c && IsGuidListGap(*c)) ++c;
    if (!*c) break;
    const wchar_t* begin = c;
    while (*c && !EndsGuidListEntry(*c)) ++c;
    const wchar_t* end = c;
    while (end > begin && IsGuidListBlank(end[-1])) --end;
    const ON_UUID id = LeadingGuid(begin, end);
    // The set only detects repeats; the vector keeps the order of first appearance.
    if (!ON_UuidIsNil(id) && seen.insert(id).second) ids.push_back(id);
  }
  return true;
}

// Joined by ';' or ',' the text reads back through ParseGuidList; joined by blanks it would be one
// entry, giving only the first id.
ON_wString FormatGuidList(const std::vector<ON_UUID>& ids, wchar_t separator) {
  ON_wString text;
  bool first = true;
  for (const ON_UUID& id : ids) {
    if (ON_UuidIsNil(id)) continue;
    if (!first) text += separator;
    text += ON_UuidToString(id);
    first = false;
  }
  return text;
}
