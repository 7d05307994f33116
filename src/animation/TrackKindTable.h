#pragma once
// One row per track kind: its stored id and name, the template of a new
// track of the kind, and the facts the manager, the pass, the export, the
// timeline and the diagnostics ask of a kind. Code asks the row rather than
// listing kinds, so a new kind is one row here (and its hooks in the
// evaluation's table, evaluation/TrackApplyTable.h).
#include <span>
#include <vector>

#include "animation/TrackKinds.h"
#include "common/InspectorPages.h"

// Which of a track's keys the key-time walk collects.
enum class TrackKeyTimes { None, Keyframes, QuaternionKeys };

// When a track of the kind makes a scrub of the stopped timeline first bake
// the quaternion pools and put the objects back to rest.
enum class TrackScrubReset { Never, Always, WhileDrivingGroup };

// When a track of the kind is a motion bake whose Position keys carry the
// object as offsets from the rest its pivot marks (so the first pass of a
// document saved with the body moved off its rest knows it is not at rest).
enum class TrackBakedOffsets { Never, Always, WithPositionKeys };

// A row lists what its kind has; what it leaves out takes the default here.
struct TrackKindRow {
  int kind = -1;                     // TrackType value, stored as written; rows are in this order
  const wchar_t* name = nullptr;     // as logs and the key dump print it
  const wchar_t* logName = nullptr;  // the short form the pass's diagnostic lines print

  // ---- the new track's template ----
  int defaultCategory = 3;
  unsigned char red = 0, green = 0, blue = 0;
  bool clipsEnabled = false;
  int priority = 0;                       // ordering and primary track: higher wins
  const char* templateKey = nullptr;      // localization key; null: the name is not translated
  const wchar_t* templateName = nullptr;  // English

  // ---- facts ----
  bool quaternionKeys = false;  // world TRS keys (QuaternionKeyframe)
  bool historyDriven = false;   // new tracks, and tracks read without the flag, follow history
  bool keyframeDriven = true;   // keys (not clips or a bake) drive it: it may be linked and speed-curved
  bool clipSegments = false;    // the timeline shows it as one rotation segment clip
  TrackKeyTimes keyTimes = TrackKeyTimes::None;  // what the key-time walk takes from it
  bool positionOffset = false;                   // offset keys the position group drive places (not a controller)
  bool controller = false;                       // a rotation controller whose pose a group or instance follows
  bool groupDriver = false;                      // a track of the kind may drive its object's top group (K)
  bool animatesForK = false;                     // K takes an enabled, non-empty track of it as the object's own
  bool rigidUnlessChannels = false;              // without channels or deformations it leaves the shape alone
  bool rotationKeysFromClips = false;            // its rotation clips generate its rotation keys
  bool movesMorphControl = false;                // an enabled track of the kind animates a morph control it sits on
  bool ownMotion = false;                        // the export counts it as the object's own motion
  bool procedural = false;                       // the export samples it at every frame, not only at keys
  bool deformsShape = false;                     // it may change the object's shape, whatever its keys
  bool clipSpanDeforms = false;                  // its clips are the span a deformation runs over: clips alone animate
  bool exportSeeks = false;                      // the export seeks the document to sample it, never by its keys alone
  bool exportPrimaryOnly = false;                // the export takes it only when it is the object's primary track
  int dumpRank = -1;                             // place in the per-object track dump; -1: not dumped
  int exportRank = -1;                           // which of an object's tracks the export takes first; -1: never

  // ---- the transport and the pass's first pose ----
  TrackScrubReset scrubReset = TrackScrubReset::Never;
  TrackBakedOffsets bakedOffsets = TrackBakedOffsets::Never;

  // ---- sampling ----
  // How GetTransformAtTime samples a track of the kind. A track resolves it
  // once, when its kind is set, so the per-sample path asks no row.
  TrackSampling sampling = TrackSampling::Keyframes;

  // ---- the inspector ----
  // The page that edits a track of the kind whatever its keys; None: the
  // track's parameters decide (the relax and gravity bakes), or no page.
  InspectorPages::Id page = InspectorPages::None;

  // ---- the timeline ----
  const char* spanLabelKey = nullptr;  // the label of its clip spans; null: the clip's own
  const wchar_t* spanLabel = nullptr;  // English; set with the key
  bool offsetSpanColour = false;       // its spans take the offset key colour
  const char* roleKey = nullptr;       // the role its clip rows are labelled with; null: the clip kind's
  const wchar_t* role = nullptr;       // English; set with the key
};

// A per-kind table's rule, for a static_assert beside the table: one row per
// track kind, row i holding kind i, so a kind is found by its id.
template <typename Row, int N>
constexpr bool OneRowPerKindInStoredOrder(const Row (&rows)[N]) {
  if (N != kTrackTypeCount) return false;
  for (int i = 0; i < N; ++i)
    if (rows[i].kind != i) return false;
  return true;
}

// Every row, in stored-id order.
std::span<const TrackKindRow> TrackKindRows();
// Null for a value outside the table (a stored kind this build does not know).
const TrackKindRow* FindTrackKind(int kind);
// The kinds whose rank (e.g. &TrackKindRow::dumpRank) is not negative,
// lowest rank first.
std::vector<int> TrackKindsByRank(int TrackKindRow::*rank);
// One fact of the kind's row, e.g. TrackKindIs(kind, &TrackKindRow::controller);
// false outside the table.
bool TrackKindIs(int kind, bool TrackKindRow::*fact);
