#pragma once
// One row per track kind: its stored id and name, the template of a new
// track of the kind, and the facts the manager, the pass, the export, the
// timeline and the diagnostics ask of a kind. Code asks the row rather than
// listing kinds, so a new kind is one row here (and its hooks in the
// evaluation's table, evaluation/TrackApplyTable.h).
#include <span>

#include "animation/TrackKinds.h"

// Which of a track's keys the key-time walk collects.
enum class TrackKeyTimes { None, Keyframes, QuaternionKeys };

struct TrackKindRow {
  int kind;                // TrackType value, stored as written; rows are in this order
  const wchar_t* name;     // as logs and the key dump print it
  const wchar_t* logName;  // the short form the pass's diagnostic lines print

  // ---- the new track's template ----
  int defaultCategory;
  unsigned char red, green, blue;
  bool clipsEnabled;
  const char* templateKey;      // localization key; null: the name is not translated
  const wchar_t* templateName;  // English
  int priority;                 // ordering and primary track: higher wins

  // ---- facts ----
  bool quaternionKeys;     // world TRS keys (QuaternionKeyframe)
  bool historyDriven;      // new tracks, and tracks read without the flag, follow construction history
  bool keyframeDriven;     // keys (not clips or a bake) drive it: it may be linked and speed-curved
  bool clipSegments;       // the timeline shows it as one rotation segment clip
  TrackKeyTimes keyTimes;  // what the key-time walk takes from it
  bool positionOffset;     // offset keys the position group drive places (not a controller)
  bool controller;         // a rotation controller whose pose a group or instance follows
  bool movesMorphControl;  // an enabled track of the kind animates a morph control it sits on
  bool ownMotion;          // the export counts it as the object's own motion
  bool procedural;         // the export samples it at every frame, not only at keys
  bool deformsShape;       // it may change the object's shape, whatever its keys
  bool exportSeeks;        // the export seeks the document to sample it, never by its keys alone
  int dumpRank;            // place in the per-object track dump; -1: not dumped

  // ---- the timeline ----
  const char* spanLabelKey;  // the label of its clip spans; null: the clip's own
  const wchar_t* spanLabel;  // English; set with the key
  bool offsetSpanColour;     // its spans take the offset key colour
  const char* roleKey;       // the role its clip rows are labelled with; null: the clip kind's
  const wchar_t* role;       // English; set with the key
};

// Every row, in stored-id order.
std::span<const TrackKindRow> TrackKindRows();
// Null for a value outside the table (a stored kind this build does not know).
const TrackKindRow* FindTrackKind(int kind);
// One fact of the kind's row, e.g. TrackKindIs(kind, &TrackKindRow::controller);
// false outside the table.
bool TrackKindIs(int kind, bool TrackKindRow::*fact);
