#pragma once
// Every AnimationTrack by object id and track kind (at most one track per
// object and kind), the track-id index kept in step with it, the per-kind
// templates of new tracks, and the links between tracks. It owns the tracks
// and nothing else: clips, caches and document objects that hang on a track
// are its owner's to drop when a track goes. Each track it takes is given
// that owner (TrackOwner.h), which its edits tell.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "animation/UuidMaps.h"
#include "common/HotMemory.h"
#include "on_color.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_uuid_index.h"

class AnimationTrack;
class TrackOwner;

// Per-kind defaults of new tracks and their clips.
struct TrackTemplate {
  int kind = 0;
  int defaultCategory = 3;
  ON_Color colour;
  int clipsEnabled = 0;
  ON_wString name;
  int priority = 0;  // ordering and primary track: higher wins
};

class TrackRegistry {
 public:
  // Both maps' nodes are in hot memory: the playback pass reads an object's
  // entry and its tracks' nodes at every tick when it has several tracks
  // (a lone track is handed to the pass by its record).
  using KindMap = std::map<int, std::unique_ptr<AnimationTrack>, std::less<int>,
                           vorlane::HotAllocator<std::pair<const int, std::unique_ptr<AnimationTrack>>>>;
  using ObjectMap =
      std::map<ON_UUID, KindMap, ON_UuidByteLess, vorlane::HotAllocator<std::pair<const ON_UUID, KindMap>>>;
  struct TrackLocation {
    ON_UUID objectId;
    int kind;
  };
  struct TrackListEntry {
    ON_UUID trackId;
    ON_UUID objectId;
    int kind;
    AnimationTrack* track;
  };

  // Empty, without templates (InitTemplates fills them).
  TrackRegistry();
  ~TrackRegistry();
  TrackRegistry(const TrackRegistry&) = delete;
  TrackRegistry& operator=(const TrackRegistry&) = delete;

  // The owner every track taken from now on, and every track held now,
  // reports to; null: nobody.
  void SetOwner(TrackOwner* owner);

  // ---- templates ----
  // Every kind's template, names localized.
  void InitTemplates();
  const TrackTemplate* FindTemplate(int kind) const;
  // 0 for a kind without a template.
  int TemplatePriority(int kind) const;
  const std::vector<TrackTemplate>& Templates() const { return m_templates; }

  // ---- lookup ----
  AnimationTrack* Find(const ON_UUID& objectId, int kind) const;
  // Null for a nil id or an id not indexed.
  AnimationTrack* FindById(const ON_UUID& trackId) const;
  const ObjectMap& Tracks() const { return m_tracks; }
  // The object's tracks, found by hashing (no walk of the ordered map); null
  // when it has none. Valid until the object's last track goes.
  const KindMap* ObjectTracks(const ON_UUID& objectId) const {
    KindMap* const* found = m_objects.Find(objectId);
    return found ? *found : nullptr;
  }
  // Moves whenever a track is added, replaced or removed: what is derived
  // from the set of tracks (the playback pass's records) is rebuilt then.
  std::uint64_t Generation() const { return m_generation; }
  // Where a track id is, found by hashing; null when not indexed. Index()
  // holds the same in id order, for walks.
  const TrackLocation* Locate(const ON_UUID& trackId) const { return m_locations.Find(trackId); }
  const UuidMap<TrackLocation>& Index() const { return m_index; }
  bool HasObject(const ON_UUID& objectId) const { return m_objects.Contains(objectId); }
  size_t ObjectCount() const { return m_tracks.size(); }
  size_t TrackCount() const { return m_index.size(); }
  // Every track not driven by its rotation clips alone, highest template
  // priority first, then object id bytes, then track id bytes.
  std::vector<TrackListEntry> List() const;
  // The best enabled track not driven by rotation clips alone, else the best
  // enabled one, else the best; null for an empty map.
  AnimationTrack* SelectPrimary(const KindMap& kinds) const;
  AnimationTrack* Primary(const ON_UUID& objectId) const;
  // The object's primary track is enabled and not driven by rotation clips alone.
  bool HasActivePrimary(const ON_UUID& objectId) const;
  // Sorted distinct key times (within 1e-8) of the listed tracks' position and quaternion keys.
  std::vector<double> CollectKeyTimes() const;

  // ---- changes ----
  // The existing track (a HistoryTransform track is marked history-driven
  // again), else a new one with the kind's template (category 3, no clips
  // without one); null for a nil object id.
  AnimationTrack* GetOrCreate(const ON_UUID& objectId, int kind);
  // Takes ownership; an existing track of the same object and kind is
  // replaced (destroyed). False for null.
  bool Adopt(const ON_UUID& objectId, AnimationTrack* track);
  // Adds an object's tracks, indexed; the object must not be registered yet.
  void AdoptObject(const ON_UUID& objectId, KindMap&& kinds);
  void IndexTrack(const AnimationTrack* track);
  void UnindexTrack(const ON_UUID& trackId);
  // Destroys the track (and the object's entry when it was its last), then
  // drops its index entry: a dying track still finds its own entry.
  // False when the object has no track of the kind.
  bool Erase(const ON_UUID& objectId, int kind);
  // Takes the track out whole, unindexed and with no owner, for a caller
  // that keeps it (an undo step) and may Adopt it again; null when the
  // object has no track of the kind.
  std::unique_ptr<AnimationTrack> Release(const ON_UUID& objectId, int kind);
  // Destroys every track; IsTearingDown is true meanwhile, so what dying
  // tracks ask of their owner can be refused.
  void Clear();
  bool IsTearingDown() const { return m_tearingDown; }

  // ---- links (a follower stores its master's track id) ----
  // The root of the track's chain of masters; stops before a nil id, a
  // repeat or a missing track, so chains and cycles stay finite.
  ON_UUID ResolveLinkMaster(const ON_UUID& trackId) const;
  // Listed tracks whose root is the master (itself included); 1 for an
  // unlisted master that exists; 0 for nil.
  int CountLinkedTracks(const ON_UUID& masterId) const;
  std::vector<ON_UUID> GetLinkedTracks(const ON_UUID& masterId) const;
  // The master must be keyframe-driven and unlinked; each target keyframe-
  // driven, of the master's kind and category and not itself the unlinked
  // master of others. Copies the speed curve to the followers. True when a link changed.
  bool LinkTracks(const ON_UUID& masterId, const std::vector<ON_UUID>& targets);
  bool UnlinkTracks(const std::vector<ON_UUID>& trackIds);
  bool UnlinkTracksOfMaster(const ON_UUID& masterId);
  void SyncLinkedSpeedCurves(const ON_UUID& masterId);

 private:
  // The object's entry, made when missing, with its hashed lookup.
  KindMap& ObjectEntry(const ON_UUID& objectId);
  void DropObjectEntry(ObjectMap::iterator entry);

  ObjectMap m_tracks;
  UuidMap<TrackLocation> m_index;
  // Derived lookups by hashing, kept in step with the two ordered maps
  // above (whose order is the order tracks are listed and written in).
  ON_UuidIndex<KindMap*> m_objects;
  ON_UuidIndex<TrackLocation> m_locations;
  std::uint64_t m_generation = 0;
  std::vector<TrackTemplate> m_templates;
  TrackOwner* m_owner = nullptr;
  bool m_tearingDown = false;
};
