// The track kinds' table. The rows' order is the stored ids' order (checked
// below), so a kind is found by its id.
#include "animation/TrackKindTable.h"

#include <algorithm>

namespace {
using K = TrackKeyTimes;
using Scrub = TrackScrubReset;
using Baked = TrackBakedOffsets;
using S = TrackSampling;

// clang-format off
constexpr TrackKindRow kRows[] = {
    {.kind = TrackType::XZ1Clip, .name = L"XZ1Clip", .logName = L"XZ1Clip",
     .defaultCategory = 1, .red = 0, .green = 122, .blue = 204, .clipsEnabled = true, .priority = 50,
     .templateKey = "track.template.xz1", .templateName = L"Rotation",
     .keyframeDriven = false, .clipSegments = true, .controller = true,
     .groupDriver = true, .animatesForK = true, .rigidUnlessChannels = true, .rotationKeysFromClips = true,
     .movesMorphControl = true, .ownMotion = true, .procedural = true,
     .dumpRank = 5, .exportRank = 4,
     .scrubReset = Scrub::Always,
     .page = InspectorPages::XZ1,
     .offsetSpanColour = true},
    {.kind = TrackType::Keyframe, .name = L"Keyframe", .logName = L"Keyframe",
     .defaultCategory = 3, .red = 0, .green = 180, .blue = 0, .priority = 100,
     .templateKey = "track.template.keyframe", .templateName = L"Keyframe Track",
     .keyTimes = K::Keyframes,
     .groupDriver = true, .animatesForK = true,
     .movesMorphControl = true, .ownMotion = true,
     .dumpRank = 1, .exportRank = 0,
     .bakedOffsets = Baked::WithPositionKeys},
    {.kind = TrackType::QuaternionKey, .name = L"QuaternionKey", .logName = L"Quaternion",
     .defaultCategory = 3, .red = 156, .green = 89, .blue = 209, .priority = 110,
     .templateKey = "track.template.quaternion", .templateName = L"Quaternion Track",
     .quaternionKeys = true, .keyTimes = K::QuaternionKeys, .controller = true,
     .groupDriver = true, .animatesForK = true,
     .movesMorphControl = true, .ownMotion = true,
     .dumpRank = 0, .exportRank = 1,
     .scrubReset = Scrub::WhileDrivingGroup,
     .sampling = S::QuaternionKeys},
    {.kind = TrackType::HistoryTransform, .name = L"HistoryTransform", .logName = L"History",
     .defaultCategory = 3, .red = 170, .green = 230, .blue = 170, .priority = 120,
     .templateKey = "track.template.history", .templateName = L"Construction History",
     .quaternionKeys = true, .historyDriven = true,
     .groupDriver = true, .animatesForK = true,
     .movesMorphControl = true, .exportSeeks = true,
     .dumpRank = 4, .exportRank = 2,
     .sampling = S::QuaternionKeys},
    {.kind = TrackType::BZ1Position, .name = L"BZ1Position", .logName = L"BZ1",
     .defaultCategory = 0, .red = 0, .green = 122, .blue = 204, .priority = 40,
     .templateKey = "track.template.bz1", .templateName = L"BZ1 Position Track",
     .keyTimes = K::Keyframes, .positionOffset = true,
     .groupDriver = true, .animatesForK = true, .rigidUnlessChannels = true,
     .ownMotion = true,
     .dumpRank = 2, .exportRank = 7},
    {.kind = TrackType::GD1Clip, .name = L"GD1Clip", .logName = L"GD1Clip",
     .defaultCategory = 1, .red = 50, .green = 200, .blue = 50, .clipsEnabled = true, .priority = 45,
     .templateKey = "track.template.gd1", .templateName = L"Orbit Chain:",
     .keyframeDriven = false, .clipSegments = true,
     .animatesForK = true, .rotationKeysFromClips = true,
     .movesMorphControl = true, .ownMotion = true, .procedural = true,
     .dumpRank = 6, .exportRank = 5,
     .sampling = S::PathFollow,
     .page = InspectorPages::GD1,
     .spanLabelKey = "ui.clipsegment.track_chain", .spanLabel = L"Track Chain",
     .roleKey = "ui.trackrole.gd1", .role = L"Track Chain"},
    {.kind = TrackType::GravitySim, .name = L"GravitySim", .logName = L"Gravity",
     .defaultCategory = 3, .red = 255, .green = 149, .blue = 0, .clipsEnabled = true, .priority = 115,
     .templateKey = "track.template.gravity", .templateName = L"Gravity Impact",
     .keyframeDriven = false,
     .animatesForK = true,
     .movesMorphControl = true, .ownMotion = true, .exportSeeks = true, .exportPrimaryOnly = true,
     .dumpRank = 7, .exportRank = 9,
     .bakedOffsets = Baked::Always},
    {.kind = TrackType::YD1Position, .name = L"YD1Position", .logName = L"YD1",
     .defaultCategory = 0, .red = 0, .green = 122, .blue = 204, .priority = 42,
     .templateKey = "track.template.yd1", .templateName = L"Move Track",
     .keyTimes = K::Keyframes, .positionOffset = true,
     .animatesForK = true, .rigidUnlessChannels = true,
     .ownMotion = true,
     .dumpRank = 3, .exportRank = 8},
    {.kind = TrackType::GD2Clip, .name = L"GD2Clip", .logName = L"GD2Clip",
     .defaultCategory = 1, .red = 0, .green = 160, .blue = 180, .clipsEnabled = true, .priority = 46,
     .templateName = L"GD2",
     .keyframeDriven = false, .clipSegments = true,
     .procedural = true, .deformsShape = true, .clipSpanDeforms = true,
     .exportRank = 6,
     .roleKey = "ui.trackrole.gd2", .role = L"GD2"},
    {.kind = TrackType::Curl, .name = L"Curl", .logName = L"Curl",
     .defaultCategory = 3, .red = 255, .green = 149, .blue = 0, .priority = 90,
     .templateKey = "track.template.curl1", .templateName = L"Curl",
     .deformsShape = true,
     .dumpRank = 8, .exportRank = 3,
     .page = InspectorPages::Curl1,
     .roleKey = "ui.trackrole.curl", .role = L"Curl"},
};
// clang-format on

static_assert(OneRowPerKindInStoredOrder(kRows), "one row per track kind, in stored-id order");

// A track answers UsesQuaternionKeys from its sampling (resolved when its
// kind is set): a kind is sampled through quaternion keys exactly when it
// holds them.
constexpr bool SampledByTheKeysItHolds() {
  // Tests both directions at once by comparing two booleans, so a row that sets only one of the
  // two columns fails. HistoryTransform has both and passes; GD1Clip samples by PathFollow and
  // holds no quaternion keys, so both sides are false and it passes too.
  for (const TrackKindRow& row : kRows)
    if ((row.sampling == TrackSampling::QuaternionKeys) != row.quaternionKeys) return false;
  return true;
}
// Breaks the build when a row is edited in one column only. Without it IsQuaternionKeyKind, which
// reads quaternionKeys, could disagree with a track that answers from its sampling.
static_assert(SampledByTheKeysItHolds(), "a kind samples quaternion keys exactly when it holds them");
// Matches the real length of kRows because the order check above rejects a table whose size
// differs from kTrackTypeCount. The span's length and the bounds test in FindTrackKind both rely
// on that.
constexpr int kRowCount = kTrackTypeCount;
}  // namespace

// The span views the constant table itself and copies nothing; the table has static storage, so
// the span and pointers to its rows stay valid for the whole run.
std::span<const TrackKindRow> TrackKindRows() { return {kRows, static_cast<std::size_t>(kRowCount)}; }

// Uses the id directly as the array index, which is right only because row i is checked at compile
// time to hold kind i. With ten rows, 9 gives the Curl row, while 10 or -1 gives null, so a caller
// must test the result before reading a fact from it.
const TrackKindRow* FindTrackKind(int kind) { return (kind >= 0 && kind < kRowCount) ? &kRows[kind] : nullptr; }

// The caller picks the rank column through a member pointer, so one function serves both the dump
// order and the export order. For dumpRank the result is 2, 1, 4, 7, 3, 0, 5, 6, 9: QuaternionKey
// has rank 0 and comes first, and GD2Clip is left out because it keeps the default of -1.
std::vector<int> TrackKindsByRank(int TrackKindRow::*rank) {
  // Holds pointers into the static table, so sorting moves pointers rather than whole rows and
  // leaves kRows in the stored order that lookups by id need.
  std::vector<const TrackKindRow*> ranked;
  for (const TrackKindRow& row : kRows)
    if (row.*rank >= 0) ranked.push_back(&row);
  // Rows are collected in stored-id order, and the stable sort keeps that order between kinds that
  // share a rank, so the result stays deterministic even with equal ranks.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [rank](const TrackKindRow* a, const TrackKindRow* b) { return a->*rank < b->*rank; });
  std::vector<int> kinds;
  kinds.reserve(ranked.size());
  for (const TrackKindRow* row : ranked) kinds.push_back(row->kind);
  return kinds;
}

// The null test runs first, so an id outside the table never dereferences a row. Such an id
// answers false for every fact, even for keyframeDriven, whose default within a row is true.
bool TrackKindIs(int kind, bool TrackKindRow::*fact) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row && row->*fact;
}

// The returned text is a string literal, either the row's or the fallback, so callers neither free
// it nor copy it to keep it, and an id outside the table still yields printable text.
const wchar_t* TrackTypeName(int kind) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row ? row->name : L"Unknown";
}

// Differs from TrackTypeName for some kinds: id 2 gives "Quaternion" here and "QuaternionKey"
// there, and id 4 gives "BZ1" instead of "BZ1Position".
const wchar_t* TrackKindLogName(int kind) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row ? row->logName : L"Unknown";
}

// True for ids 2 and 3 with the present rows and false for an unknown id; a new kind joins by
// setting the column in its row, with no change here.
bool IsQuaternionKeyKind(int kind) { return TrackKindIs(kind, &TrackKindRow::quaternionKeys); }
