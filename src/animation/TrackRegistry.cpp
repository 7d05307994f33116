// The track registry: lookup, the ordered track list, the primary track,
// creation from templates, removal, and the links between tracks.
#include "animation/TrackRegistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"

namespace {
// Tracks live in an ordered map from object id to kind to track, and track ids and object ids also
// have hashed lookups derived from it. Lookups by track id go from the id to an object and kind,
// then to the track itself. Additions and removals update the map and its lookups together and
// move the generation counter. Template priorities rank the tracks for the ordered list and the
// primary choice, so the templates must be filled first for that ranking to mean anything. Links
// are kept only as a master id in each follower, and roots are found by walking those ids on
// demand.
bool UuidByteLess(const ON_UUID& a, const ON_UUID& b) { return ON_UuidByteLess()(a, b); }
}  // namespace

TrackRegistry::TrackRegistry() = default;
TrackRegistry::~TrackRegistry() = default;

// ---- templates ----

void TrackRegistry::InitTemplates() {
  // Pointers handed out by FindTemplate point into this vector, so they do not survive another
  // call.
  m_templates.clear();
  for (const TrackKindRow& row : TrackKindRows()) {
    TrackTemplate t;
    t.kind = row.kind;
    t.defaultCategory = row.defaultCategory;
    t.colour = ON_Color(row.red, row.green, row.blue);
    t.clipsEnabled = row.clipsEnabled ? 1 : 0;
    t.name = row.templateKey ? Tr(row.templateKey, row.templateName) : ON_wString(row.templateName);
    t.priority = row.priority;
    m_templates.push_back(t);
  }
}

const TrackTemplate* TrackRegistry::FindTemplate(int kind) const {
  for (const TrackTemplate& t : m_templates)
    if (t.kind == kind) return &t;
  return nullptr;
}

// A kind without a template still outranks one whose template has a negative priority.
int TrackRegistry::TemplatePriority(int kind) const {
  const TrackTemplate* t = FindTemplate(kind);
  return t ? t->priority : 0;
}

// ---- lookup ----

AnimationTrack* TrackRegistry::Find(const ON_UUID& objectId, int kind) const {
  const KindMap* kinds = ObjectTracks(objectId);
  if (!kinds) return nullptr;
  const auto track = kinds->find(kind);
  return track == kinds->end() ? nullptr : track->second.get();
}

AnimationTrack* TrackRegistry::FindById(const ON_UUID& trackId) const {
  if (ON_UuidIsNil(trackId)) return nullptr;
  const TrackLocation* where = Locate(trackId);
  // The location holds ids and no pointer, so a leftover entry gives null, not a dangling track,
  // once the map no longer has the track.
  return where ? Find(where->objectId, where->kind) : nullptr;
}

std::vector<TrackRegistry::TrackListEntry> TrackRegistry::List() const {
  // The priority is looked up once per track here, so the comparator does not search the templates
  // at every comparison.
  struct Ranked {
    int priority;
    TrackListEntry entry;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(m_index.size());
  for (const auto& [objectId, kinds] : m_tracks)
    for (const auto& [kind, track] : kinds)
      if (!track->UsesRotationClipsOnly())
        ranked.push_back({TemplatePriority(kind), {track->GetTrackId(), objectId, kind, track.get()}});
  // std::sort is not stable, so the order has to be total: two tracks of one object whose kinds
  // share a priority are separated only by their track ids.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    if (UuidByteLess(a.entry.objectId, b.entry.objectId)) return true;
    if (UuidByteLess(b.entry.objectId, a.entry.objectId)) return false;
    return UuidByteLess(a.entry.trackId, b.entry.trackId);
  });
  std::vector<TrackListEntry> list;
  list.reserve(ranked.size());
  for (const Ranked& r : ranked) list.push_back(r.entry);
  return list;
}

AnimationTrack* TrackRegistry::SelectPrimary(const KindMap& kinds) const {
  // Most animated objects carry one track, which is then the choice whatever its state.
  if (kinds.size() == 1) return kinds.begin()->second.get();
  // Three choices are tracked in one pass: slot 0 takes any track, slot 1 enabled ones, slot 2
  // enabled ones not driven by rotation clips alone. With a disabled track at priority 9, an
  // enabled rotation-only one at 5 and an enabled ordinary one at 2, the slots end as 9, 5 and 2,
  // and the last one wins.
  AnimationTrack* best[3] = {nullptr, nullptr, nullptr};
  int bestPriority[3] = {INT_MIN, INT_MIN, INT_MIN};
  for (const auto& [kind, track] : kinds) {
    const int priority = TemplatePriority(kind);
    const bool candidate[3] = {true, track->IsEnabled(), track->IsEnabled() && !track->UsesRotationClipsOnly()};
    // The comparison is strict and the map runs in ascending kind, so on equal priorities the
    // lower kind is kept.
    for (int i = 0; i < 3; ++i)
      if (candidate[i] && priority > bestPriority[i]) {
        best[i] = track.get();
        bestPriority[i] = priority;
      }
  }
  return best[2] ? best[2] : (best[1] ? best[1] : best[0]);
}

AnimationTrack* TrackRegistry::Primary(const ON_UUID& objectId) const {
  const KindMap* kinds = ObjectTracks(objectId);
  return kinds ? SelectPrimary(*kinds) : nullptr;
}

bool TrackRegistry::HasActivePrimary(const ON_UUID& objectId) const {
  const AnimationTrack* t = Primary(objectId);
  // The state is tested again because SelectPrimary falls back to disabled or rotation-only tracks
  // when it has nothing better.
  return t && t->IsEnabled() && !t->UsesRotationClipsOnly();
}

std::vector<double> TrackRegistry::CollectKeyTimes() const {
  // Each track's times are one run, sorted, exact repeats dropped; the runs
  // are merged pairwise, dropping repeats at every merge, so tracks keyed on
  // the same frames cost little more than one. Dropping exact repeats never
  // changes which times the 1e-8 rule below keeps.
  std::vector<std::vector<double>> runs;
  for (const TrackListEntry& e : List()) {
    std::vector<double> run;
    const TrackKindRow* row = FindTrackKind(e.kind);
    // A kind without a row in the kind table contributes no times.
    const TrackKeyTimes keyTimes = row ? row->keyTimes : TrackKeyTimes::None;
    if (keyTimes == TrackKeyTimes::Keyframes) {
      // Rotation keyframes are left out. So are non-finite times, since a NaN would break the
      // ordering that the sort and the merges rely on.
      for (const AnimationKeyframe& k : e.track->Keyframes())
        if (k.GetKeyType() != KeyframeType::Rotation && std::isfinite(k.GetTime())) run.push_back(k.GetTime());
    } else if (keyTimes == TrackKeyTimes::QuaternionKeys) {
      for (const QuaternionKeyframe& k : e.track->QuaternionKeys())
        if (std::isfinite(k.time)) run.push_back(k.time);
    }
    // std::unique removes only neighbouring repeats, so the run must be in order first; the check
    // spares the sort for runs already in order.
    if (!std::is_sorted(run.begin(), run.end())) std::sort(run.begin(), run.end());
    run.erase(std::unique(run.begin(), run.end()), run.end());
    if (!run.empty()) runs.push_back(std::move(run));
  }
  // Each round halves the number of runs, rounding up: 5 runs become 3, then 2, then 1. An odd
  // last run moves on unmerged.
  while (runs.size() > 1) {
    std::vector<std::vector<double>> merged;
    merged.reserve((runs.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
      std::vector<double> both;
      both.reserve(runs[i].size() + runs[i + 1].size());
      // A time found in both runs comes out once, which holds only because each input is sorted
      // and free of repeats.
      std::set_union(runs[i].begin(), runs[i].end(), runs[i + 1].begin(), runs[i + 1].end(), std::back_inserter(both));
      merged.push_back(std::move(both));
    }
    if (runs.size() % 2 != 0) merged.push_back(std::move(runs.back()));
    runs.swap(merged);
  }
  std::vector<double> distinct;
  if (runs.empty()) return distinct;
  // Each time is compared with the last one kept, not with its predecessor: of 0, 0.6e-8 and
  // 1.2e-8, the first and third stay.
  for (double t : runs.front())
    if (distinct.empty() || t - distinct.back() > 1e-8) distinct.push_back(t);
  return distinct;
}

// ---- changes ----

void TrackRegistry::SetOwner(TrackOwner* owner) {
  // Stored as a plain pointer and not owned, so it must outlive the tracks that report to it or be
  // replaced here first.
  m_owner = owner;
  for (auto& [objectId, kinds] : m_tracks)
    for (auto& [kind, track] : kinds) track->SetOwner(owner);
}

AnimationTrack* TrackRegistry::GetOrCreate(const ON_UUID& objectId, int kind) {
  if (ON_UuidIsNil(objectId)) return nullptr;
  const TrackKindRow* row = FindTrackKind(kind);
  const bool historyDriven = row && row->historyDriven;
  if (AnimationTrack* existing = Find(objectId, kind)) {
    // The mark is only ever set on an existing track here; for other kinds its present state is
    // left alone.
    if (historyDriven) existing->SetHistoryDriven(true);
    return existing;
  }
  const TrackTemplate* t = FindTemplate(kind);
  auto track = std::make_unique<AnimationTrack>(objectId, t ? t->defaultCategory : 3);
  track->SetOwner(m_owner);
  track->SetKind(kind);
  track->SetClipsEnabled(t ? t->clipsEnabled != 0 : false);
  track->SetHistoryDriven(historyDriven);
  AnimationTrack* raw = track.get();
  ObjectEntry(objectId)[kind] = std::move(track);
  // Indexing comes after SetKind because the location is copied from the track; done earlier,
  // FindById would search under the wrong kind.
  IndexTrack(raw);
  return raw;
}

bool TrackRegistry::Adopt(const ON_UUID& objectId, AnimationTrack* track) {
  if (!track) return false;
  // Owned from this line on, so the pointer must come from new and belong to nobody else,
  // including this registry.
  std::unique_ptr<AnimationTrack> owned(track);
  owned->SetOwner(m_owner);
  // Set before IndexTrack, which records the object id the track itself reports.
  owned->SetObjectId(objectId);
  KindMap& kinds = ObjectEntry(objectId);
  auto it = kinds.find(owned->GetKind());
  if (it != kinds.end()) {
    // Unindexed before it dies: the replaced track's caches belong to no one.
    UnindexTrack(it->second->GetTrackId());
    it->second = std::move(owned);
  } else {
    it = kinds.emplace(track->GetKind(), std::move(owned)).first;
  }
  IndexTrack(it->second.get());
  return true;
}

// Unlike Adopt, this does not rewrite object ids: each track must already carry this object id and
// the kind it is keyed under, or its location would lead nowhere.
void TrackRegistry::AdoptObject(const ON_UUID& objectId, KindMap&& kinds) {
  for (const auto& [kind, track] : kinds) {
    if (track) track->SetOwner(m_owner);
    IndexTrack(track.get());
  }
  const auto added = m_tracks.emplace(objectId, std::move(kinds));
  if (added.second) m_objects[objectId] = &added.first->second;
  ++m_generation;
}

void TrackRegistry::IndexTrack(const AnimationTrack* track) {
  if (!track) return;
  // This is a snapshot, so a held track whose object id or kind changes has to be indexed again.
  const TrackLocation where{track->GetObjectId(), track->GetKind()};
  m_index[track->GetTrackId()] = where;
  m_locations[track->GetTrackId()] = where;
  ++m_generation;
}

void TrackRegistry::UnindexTrack(const ON_UUID& trackId) {
  m_index.erase(trackId);
  m_locations.Erase(trackId);
  ++m_generation;
}

// A new entry starts empty, and callers put a track in at once; left empty, it would still count
// in HasObject and ObjectCount.
TrackRegistry::KindMap& TrackRegistry::ObjectEntry(const ON_UUID& objectId) {
  if (KindMap* const* found = m_objects.Find(objectId)) return **found;
  KindMap& kinds = m_tracks[objectId];
  // Map nodes do not move when others are inserted or erased, so this address holds until the
  // object's own entry is erased.
  m_objects[objectId] = &kinds;
  ++m_generation;
  return kinds;
}

void TrackRegistry::DropObjectEntry(ObjectMap::iterator entry) {
  // The hashed entry goes first because the key passed here lives in the node that the next line
  // frees.
  m_objects.Erase(entry->first);
  m_tracks.erase(entry);
  ++m_generation;
}

bool TrackRegistry::Erase(const ON_UUID& objectId, int kind) {
  auto object = m_tracks.find(objectId);
  if (object == m_tracks.end()) return false;
  auto found = object->second.find(kind);
  if (found == object->second.end()) return false;
  // Read now, because erasing the map entry destroys the track that holds the id.
  const ON_UUID trackId = found->second->GetTrackId();
  object->second.erase(found);
  if (object->second.empty()) DropObjectEntry(object);
  UnindexTrack(trackId);
  return true;
}

std::unique_ptr<AnimationTrack> TrackRegistry::Release(const ON_UUID& objectId, int kind) {
  auto object = m_tracks.find(objectId);
  if (object == m_tracks.end()) return nullptr;
  auto found = object->second.find(kind);
  if (found == object->second.end() || !found->second) return nullptr;
  std::unique_ptr<AnimationTrack> track = std::move(found->second);
  object->second.erase(found);
  if (object->second.empty()) DropObjectEntry(object);
  // Links are not touched: followers still name this id, so they resolve together again if the
  // track is adopted back.
  UnindexTrack(track->GetTrackId());
  track->SetOwner(nullptr);
  return track;
}

void TrackRegistry::Clear() {
  // The tracks tell their owner to drop their caches as they are destroyed;
  // the registry they would look themselves up in is going at the same time.
  m_tearingDown = true;
  // The tracks are moved aside and the lookups emptied before anything is destroyed, so a lookup
  // made by a dying track finds nothing instead of a half-destroyed neighbour.
  ObjectMap going;
  going.swap(m_tracks);
  m_index.clear();
  m_objects.Clear();
  m_locations.Clear();
  ++m_generation;
  going.clear();
  m_tearingDown = false;
}

// ---- links ----

ON_UUID TrackRegistry::ResolveLinkMaster(const ON_UUID& trackId) const {
  if (ON_UuidIsNil(trackId)) return ON_nil_uuid;
  ON_UUID current = trackId;
  UuidSet visited{current};
  const AnimationTrack* track = FindById(current);
  // An id that no track holds ends the walk and is itself the result. In a cycle the result
  // depends on the start: with A following B, B following C and C following A, starting at A gives
  // C, and starting at B gives A.
  while (track && track->IsLinked()) {
    const ON_UUID next = track->GetLinkMasterId();
    if (ON_UuidIsNil(next) || next == current || visited.count(next)) break;
    visited.insert(next);
    current = next;
    track = FindById(current);
  }
  return current;
}

int TrackRegistry::CountLinkedTracks(const ON_UUID& masterId) const {
  if (ON_UuidIsNil(masterId)) return 0;
  int count = 0;
  for (const TrackListEntry& e : List())
    if (ResolveLinkMaster(e.trackId) == masterId) ++count;
  // This also covers a listed track that follows another: it is nobody's root, so it counts as 1.
  if (count == 0 && FindById(masterId)) return 1;
  return count;
}

std::vector<ON_UUID> TrackRegistry::GetLinkedTracks(const ON_UUID& masterId) const {
  std::vector<ON_UUID> ids;
  if (ON_UuidIsNil(masterId)) return ids;
  // Indirect followers are included: if C follows B and B follows A, asking for A gives both.
  for (const TrackListEntry& e : List())
    if (e.trackId != masterId && ResolveLinkMaster(e.trackId) == masterId) ids.push_back(e.trackId);
  return ids;
}

bool TrackRegistry::LinkTracks(const ON_UUID& masterId, const std::vector<ON_UUID>& targets) {
  if (ON_UuidIsNil(masterId) || targets.empty()) return false;
  AnimationTrack* master = FindById(masterId);
  if (!master || !master->IsKeyframeDriven() || master->IsLinked()) return false;
  const std::vector<TrackListEntry> list = List();
  // Links are read live through the listed pointers, so those made earlier in the loop below count
  // too.
  auto mastersOthers = [&](const ON_UUID& id) {
    for (const TrackListEntry& e : list)
      if (e.track->GetLinkMasterId() == id) return true;
    return false;
  };
  bool changed = false;
  for (const ON_UUID& id : targets) {
    if (ON_UuidIsNil(id) || id == masterId) continue;
    AnimationTrack* target = FindById(id);
    if (!target || !target->IsKeyframeDriven() || target->GetKind() != master->GetKind() ||
        target->GetCategory() != master->GetCategory())
      continue;
    // Only an unlinked target with followers is refused. One that is already linked may be moved,
    // and its own followers then resolve to the new master with it.
    if (!target->IsLinked() && mastersOthers(id)) continue;
    if (target->GetLinkMasterId() != masterId) {
      target->SetLinkMasterId(masterId);
      changed = true;
    }
  }
  // One copy after the loop serves all the new links, and it also refreshes followers the master
  // already had.
  if (changed) SyncLinkedSpeedCurves(masterId);
  return changed;
}

bool TrackRegistry::UnlinkTracks(const std::vector<ON_UUID>& trackIds) {
  bool changed = false;
  for (const ON_UUID& id : trackIds) {
    AnimationTrack* track = FindById(id);
    if (track && track->IsLinked()) {
      track->ClearLinkMasterId();
      changed = true;
    }
  }
  return changed;
}

bool TrackRegistry::UnlinkTracksOfMaster(const ON_UUID& masterId) {
  if (ON_UuidIsNil(masterId)) return false;
  bool changed = false;
  // Only direct followers are released; a track further down the chain keeps its link and now
  // resolves to the nearest released track above it.
  for (const TrackListEntry& e : List())
    if (e.track->GetLinkMasterId() == masterId) {
      e.track->ClearLinkMasterId();
      changed = true;
    }
  return changed;
}

void TrackRegistry::SyncLinkedSpeedCurves(const ON_UUID& masterId) {
  if (ON_UuidIsNil(masterId)) return;
  const AnimationTrack* master = FindById(masterId);
  if (!master || !master->IsKeyframeDriven()) return;
  const int mode = master->GetSpeedCurveMode();
  const std::vector<SpeedCurveKey> keys = master->SpeedCurveKeys();
  // Followers are found by their root, so call this with the root: a master that itself follows
  // another track outside a cycle has none, and nothing is copied.
  for (const ON_UUID& id : GetLinkedTracks(masterId)) {
    AnimationTrack* follower = FindById(id);
    if (!follower || !follower->IsKeyframeDriven()) continue;
    follower->SetSpeedCurveMode(mode);
    follower->SetSpeedCurveKeys(keys);
    follower->MarkDirty();
  }
}
