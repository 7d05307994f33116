#pragma once
// The timeline's clips, by clip id: whether each track's default clip was
// made since the map was last emptied, and where fresh clip ids are drawn.
#include <functional>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_color.h"
#include "on_string.h"
#include "on_uuid.h"

// A segment of the timeline owned by one track.
class AnimationClip {
 public:
  enum Kind : int { KeyframeSegment = 0, RotationSegment = 1, AudioSegment = 2 };
  int GetKind() const { return kind; }

  ON_UUID clipId = ON_nil_uuid;
  int kind = KeyframeSegment;
  ON_UUID ownerTrackId = ON_nil_uuid;
  std::vector<ON_UUID> members;  // no repeats
  ON_wString name;
  ON_Color colour;
  // Audio segments only.
  ON_wString audioSourcePath;
  ON_UUID audioDataId = ON_nil_uuid;
  double sourceIn = 0.0;
  double sourceOut = 0.0;
  double timelineStart = 0.0;
  double length = 0.0;
};

class TimelineClips {
 public:
  UuidMap<AnimationClip>& Map() { return m_clips; }
  const UuidMap<AnimationClip>& Map() const { return m_clips; }
  // Whether the default clips were made (they are made once per filled map).
  bool IsEnsured() const { return m_ensured; }
  void SetEnsured(bool ensured) { m_ensured = ensured; }
  // Empties the map; the default clips are made again when next asked.
  void Clear() {
    m_clips.clear();
    m_ensured = false;
  }
  // Where fresh ids come from (new random ids when empty); tests replace it
  // to force collisions.
  void SetIdSource(std::function<ON_UUID()> source) { m_idSource = std::move(source); }
  // A non-nil id no clip has, drawn at most maxDraws times; nil when every draw failed.
  ON_UUID DrawFreeId(int maxDraws) const {
    for (int draw = 0; draw < maxDraws; ++draw) {
      ON_UUID candidate = ON_nil_uuid;
      if (m_idSource)
        candidate = m_idSource();
      else
        ON_CreateUuid(candidate);
      if (ON_UuidIsNotNil(candidate) && !m_clips.count(candidate)) return candidate;
    }
    return ON_nil_uuid;
  }

 private:
  UuidMap<AnimationClip> m_clips;
  bool m_ensured = false;
  std::function<ON_UUID()> m_idSource;
};
