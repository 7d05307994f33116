// The track kinds' table. The rows' order is the stored ids' order (checked
// below), so a kind is found by its id.
#include "animation/TrackKindTable.h"

namespace {
using K = TrackKeyTimes;

// clang-format off
constexpr TrackKindRow kRows[] = {
    // kind, name, log name,
    //   category, colour, clips, template key, template name, priority,
    //   quaternion, history, keyframe-driven, segments, key times, offset, controller, morph, own motion, procedural, deforms, seeks, dump rank,
    //   span label key, span label, offset span colour, role key, role
    {TrackType::XZ1Clip, L"XZ1Clip", L"XZ1Clip",
     1, 0, 122, 204, true, "track.template.xz1", L"Rotation", 50,
     false, false, false, true, K::None, false, true, true, true, true, false, false, 5,
     nullptr, nullptr, true, nullptr, nullptr},
    {TrackType::Keyframe, L"Keyframe", L"Keyframe",
     3, 0, 180, 0, false, "track.template.keyframe", L"Keyframe Track", 100,
     false, false, true, false, K::Keyframes, false, false, true, true, false, false, false, 1,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::QuaternionKey, L"QuaternionKey", L"Quaternion",
     3, 156, 89, 209, false, "track.template.quaternion", L"Quaternion Track", 110,
     true, false, true, false, K::QuaternionKeys, false, true, true, true, false, false, false, 0,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::HistoryTransform, L"HistoryTransform", L"History",
     3, 170, 230, 170, false, "track.template.history", L"Construction History", 120,
     true, true, true, false, K::None, false, false, true, false, false, false, true, 4,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::BZ1Position, L"BZ1Position", L"BZ1",
     0, 0, 122, 204, false, "track.template.bz1", L"BZ1 Position Track", 40,
     false, false, true, false, K::Keyframes, true, false, false, true, false, false, false, 2,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::GD1Clip, L"GD1Clip", L"GD1Clip",
     1, 50, 200, 50, true, "track.template.gd1", L"Orbit Chain:", 45,
     false, false, false, true, K::None, false, false, true, true, true, false, false, 6,
     "ui.clipsegment.track_chain", L"Track Chain", false, nullptr, nullptr},
    {TrackType::GravitySim, L"GravitySim", L"Gravity",
     3, 255, 149, 0, true, "track.template.gravity", L"Gravity Impact", 115,
     false, false, false, false, K::None, false, false, true, true, false, false, true, 7,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::YD1Position, L"YD1Position", L"YD1",
     0, 0, 122, 204, false, "track.template.yd1", L"Move Track", 42,
     false, false, true, false, K::Keyframes, true, false, false, true, false, false, false, 3,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::GD2Clip, L"GD2Clip", L"GD2Clip",
     1, 0, 160, 180, true, nullptr, L"GD2", 46,
     false, false, false, true, K::None, false, false, false, false, true, true, false, -1,
     nullptr, nullptr, false, nullptr, nullptr},
    {TrackType::Curl, L"Curl", L"Curl",
     3, 255, 149, 0, false, "track.template.curl1", L"Curl", 90,
     false, false, true, false, K::None, false, false, false, false, false, true, false, 8,
     nullptr, nullptr, false, "ui.trackrole.curl", L"Curl"},
};
// clang-format on

constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));

constexpr bool RowsInStoredOrder() {
  for (int i = 0; i < kRowCount; ++i)
    if (kRows[i].kind != i) return false;
  return true;
}
static_assert(RowsInStoredOrder(), "one row per track kind, in stored-id order");
static_assert(kRowCount == kTrackTypeCount, "a row for every track kind");
}  // namespace

std::span<const TrackKindRow> TrackKindRows() { return {kRows, static_cast<std::size_t>(kRowCount)}; }

const TrackKindRow* FindTrackKind(int kind) { return (kind >= 0 && kind < kRowCount) ? &kRows[kind] : nullptr; }

bool TrackKindIs(int kind, bool TrackKindRow::*fact) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row && row->*fact;
}

const wchar_t* TrackTypeName(int kind) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row ? row->name : L"Unknown";
}

const wchar_t* TrackKindLogName(int kind) {
  const TrackKindRow* row = FindTrackKind(kind);
  return row ? row->logName : L"Unknown";
}

bool IsQuaternionKeyKind(int kind) { return TrackKindIs(kind, &TrackKindRow::quaternionKeys); }
