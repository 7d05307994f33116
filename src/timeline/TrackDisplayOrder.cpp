#include "timeline/TrackDisplayOrder.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <numeric>

#include "animation/AnimationManager.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "timeline/TimelineIdHash.h"

namespace timeline {

namespace {

constexpr const wchar_t* kDisplayOrderKey = L"Tamsorin.TrackDisplayOrder";

bool IsSeparator(wchar_t c) { return c == L';' || c == L',' || std::iswspace(static_cast<wint_t>(c)); }

// Keeps the first occurrence of each non-nil key, in place.
void KeepFirstOccurrences(std::vector<ON_UUID>& keys) {
  IdSet seen;
  seen.reserve(keys.size());
  std::vector<ON_UUID> kept;
  kept.reserve(keys.size());
  for (const ON_UUID& key : keys) {
    if (!ON_UuidIsNil(key) && seen.insert(key).second) kept.push_back(key);
  }
  keys.swap(kept);
}

int KindRank(int kind) { return kind >= 0 && kind <= 2 ? kind : 3; }

// Each object's place in the document's table: the order the user made the
// objects in (an object deleted in the session keeps its place, as the undo
// that brings it back does). Ids are random and say nothing the user did.
IdMap<int> TablePlaces(const CRhinoDoc* document) {
  IdMap<int> places;
  if (!document) return places;
  int place = 0;
  for (const CRhinoObject* object : document->Objects(true)) places.emplace(object->Attributes().m_uuid, place++);
  return places;
}

// Keys that come in at one sort (the rows of a command that animates several
// objects at once, or of an Undo or Redo that brings them back) go in their
// objects' table order; a key that is no object keeps its place after them.
void SortByTablePlace(std::vector<ON_UUID>& keys, const IdMap<int>& places) {
  auto placeOf = [&](const ON_UUID& key) {
    const auto it = places.find(key);
    return it == places.end() ? INT_MAX : it->second;
  };
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const ON_UUID& a, const ON_UUID& b) { return placeOf(a) < placeOf(b); });
}

}  // namespace

void ForEachGuidInText(const wchar_t* text, const std::function<void(const ON_UUID&)>& callback) {
  if (!text) return;
  const wchar_t* p = text;
  while (*p) {
    while (*p && IsSeparator(*p)) ++p;
    const wchar_t* begin = p;
    while (*p && !IsSeparator(*p)) ++p;
    const wchar_t* end = p;
    while (begin < end && (*begin == L'{' || *begin == L'(')) ++begin;
    while (end > begin && (end[-1] == L'}' || end[-1] == L')')) --end;
    if (begin == end) continue;
    const ON_wString token(std::wstring(begin, end).c_str());
    const ON_UUID id = ON_UuidFromString(token.Array());
    if (!ON_UuidIsNil(id)) callback(id);
  }
}

ON_UUID DisplayKeyOfClip(const AnimationClip& clip) {
  if (!clip.members.empty()) return clip.members.front();
  if (!ON_UuidIsNil(clip.ownerTrackId)) return clip.ownerTrackId;
  return clip.clipId;
}

void TrackDisplayOrder::Reset() {
  m_order.clear();
  m_loaded = false;
  m_docSerial = 0;
  m_stored = false;
}

void TrackDisplayOrder::Load(const CRhinoDoc* document) {
  if (!document) return;
  if (m_loaded && document->RuntimeSerialNumber() == m_docSerial) return;
  m_loaded = true;
  m_docSerial = document->RuntimeSerialNumber();
  m_stored = false;
  m_order.clear();
  ON_wString text;
  document->GetDocTextString(kDisplayOrderKey, text);
  text.TrimLeft();
  text.TrimRight();
  if (text.IsEmpty()) return;
  m_stored = true;
  ForEachGuidInText(text.Array(), [this](const ON_UUID& id) { m_order.push_back(id); });
  KeepFirstOccurrences(m_order);
}

void TrackDisplayOrder::Save(CRhinoDoc* document) {
  if (!document) return;
  const bool recording = document->EnableUndoRecording(false);
  if (m_order.empty()) {
    document->SetDocTextString(kDisplayOrderKey, nullptr);
  } else {
    ON_wString text;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
      if (i) text += L";";
      text += ON_UuidToString(m_order[i]);
    }
    document->SetDocTextString(kDisplayOrderKey, text.Array());
    m_stored = true;
    m_loaded = true;
    m_docSerial = document->RuntimeSerialNumber();
  }
  document->EnableUndoRecording(recording);
}

std::vector<AnimationClip> TrackDisplayOrder::Sort(CRhinoDoc* document, const AnimationManager* manager,
                                                   const std::vector<AnimationClip>& clips) {
  Load(document);
  std::vector<AnimationClip> sorted = clips;
  if (sorted.empty()) return sorted;

  IdSet present;
  present.reserve(sorted.size());
  for (const AnimationClip& clip : sorted) {
    const ON_UUID key = DisplayKeyOfClip(clip);
    if (!ON_UuidIsNil(key)) present.insert(key);
  }

  const std::size_t before = m_order.size();
  std::erase_if(m_order, [&](const ON_UUID& key) { return present.count(key) == 0; });
  bool changed = m_order.size() < before;

  IdSet inOrder(m_order.begin(), m_order.end());
  auto append = [&](const ON_UUID& key) {
    if (ON_UuidIsNil(key) || present.count(key) == 0 || !inOrder.insert(key).second) return false;
    m_order.push_back(key);
    return true;
  };

  const IdMap<int> places = TablePlaces(document);
  if (m_order.empty() && !present.empty()) {
    changed = true;
    if (manager) {
      // The template's priority first; within it the objects' table order
      // (the list itself ranks by id).
      std::vector<AnimationManager::TrackListEntry> entries = manager->GetTrackList();
      auto placeOf = [&](const AnimationManager::TrackListEntry& entry) {
        const auto it = places.find(entry.objectId);
        return it == places.end() ? INT_MAX : it->second;
      };
      const TrackRegistry& registry = manager->Registry();
      std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        const int pa = registry.TemplatePriority(a.kind), pb = registry.TemplatePriority(b.kind);
        if (pa != pb) return pa > pb;
        return placeOf(a) < placeOf(b);
      });
      for (const AnimationManager::TrackListEntry& entry : entries)
        append(ON_UuidIsNil(entry.objectId) ? entry.trackId : entry.objectId);
    }
    if (m_order.empty()) {
      std::vector<ON_UUID> keys(present.begin(), present.end());  // any order: sorted next
      std::sort(keys.begin(), keys.end(), [](const ON_UUID& a, const ON_UUID& b) { return ON_UuidCompare(a, b) < 0; });
      SortByTablePlace(keys, places);
      for (const ON_UUID& key : keys) append(key);
    }
  }
  // The clips come in the manager's map order, which is the order of their
  // random ids: the new keys are put in the table's order before they go in.
  std::vector<ON_UUID> newKeys;
  for (const AnimationClip& clip : sorted) newKeys.push_back(DisplayKeyOfClip(clip));
  SortByTablePlace(newKeys, places);
  for (const ON_UUID& key : newKeys) {
    if (append(key)) changed = true;
  }
  if (changed || (!m_stored && !m_order.empty())) Save(document);

  // Each clip's place in the order, looked up once; the clips are then
  // sorted by index, stable, so that equal places keep the manager's order.
  IdMap<int> position;
  position.reserve(m_order.size());
  for (std::size_t i = 0; i < m_order.size(); ++i) position.emplace(m_order[i], static_cast<int>(i));
  std::vector<int> placeOf(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto it = position.find(DisplayKeyOfClip(sorted[i]));
    placeOf[i] = it == position.end() ? INT_MAX : it->second;
  }
  std::vector<std::size_t> byPlace(sorted.size());
  std::iota(byPlace.begin(), byPlace.end(), std::size_t{0});
  std::stable_sort(byPlace.begin(), byPlace.end(), [&](std::size_t ia, std::size_t ib) {
    if (placeOf[ia] != placeOf[ib]) return placeOf[ia] < placeOf[ib];
    const AnimationClip& a = sorted[ia];
    const AnimationClip& b = sorted[ib];
    const int ra = KindRank(a.kind), rb = KindRank(b.kind);
    if (ra != rb) return ra < rb;
    const int byName = a.name.CompareNoCase(b.name.Array());
    if (byName != 0) return byName < 0;
    return ON_UuidCompareBytes(a.clipId, b.clipId) < 0;
  });
  std::vector<AnimationClip> result;
  result.reserve(sorted.size());
  for (std::size_t i : byPlace) result.push_back(std::move(sorted[i]));
  return result;
}

}  // namespace timeline
