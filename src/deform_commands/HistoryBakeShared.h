#pragma once
// What every history bake shares: the list of times it samples and the
// scopes that hold the transport, the print capture, the history-proxy
// playback and the history-update switch steady while it samples and put
// each back as it was on every way out.
#include <cstddef>
#include <functional>
#include <vector>

#include "animation/PlaybackScopes.h"
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoHistoryManager;
class CRhinoObject;

// The picks a history bake can take, read before anything changes so that a
// bake that finds none makes no layer and leaves no undo step: the live
// objects with a history record, in their order; `passedOver` is told of
// each live one without.
std::vector<ON_UUID> PicksWithHistory(const CRhinoDoc& doc, const std::vector<ON_UUID>& picked,
                                      const std::function<void(const CRhinoObject&)>& passedOver);

// A bake samples at most this many times; a longer list is refused before
// anything changes.
inline constexpr std::size_t kMaxBakeSampleCount = 100000;

// How many times BuildBakeSampleTimes lists for fps and end (frames per
// second, seconds), computed without building the list; saturates at
// kMaxBakeSampleCount + 1.
std::size_t CountBakeSampleTimes(double fps, double end);

// The times a bake samples, in increasing order: with fps and end above
// 2^-32, 0, then i / fps for i = 1, 2, ... while i / fps <= end + 2^-32,
// then end itself (an end on the frame grid is listed twice: 4 s at 30 fps
// gives 122 times); otherwise 0, then end when end is above 2^-32. An end
// that is not finite counts as 0; a NaN or tiny fps lists only the two ends.
// Empty only when the list would hold more than kMaxBakeSampleCount times:
// the caller then refuses the bake.
std::vector<double> BuildBakeSampleTimes(double fps, double end);

// Captures command-window printing while it lives (when capture is asked
// for) and drops what it caught when it switched capture on itself; the
// previous capture state comes back on exit.
class BakePrintCaptureScope {
 public:
  explicit BakePrintCaptureScope(bool capture) : m_capture(capture) {}
  BakePrintCaptureScope(const BakePrintCaptureScope&) = delete;
  BakePrintCaptureScope& operator=(const BakePrintCaptureScope&) = delete;

 private:
  ScopedCommandPrintCapture m_capture;
};

// Switches history-proxy playback off while it lives (a bake must see the
// real history outputs, not frames of an earlier bake); puts the saved
// flag back on exit when it differs from the manager's. Null: nothing.
class HistoryProxyPlaybackSuspendScope {
 public:
  explicit HistoryProxyPlaybackSuspendScope(AnimationManager* manager);
  ~HistoryProxyPlaybackSuspendScope();
  HistoryProxyPlaybackSuspendScope(const HistoryProxyPlaybackSuspendScope&) = delete;
  HistoryProxyPlaybackSuspendScope& operator=(const HistoryProxyPlaybackSuspendScope&) = delete;

 private:
  AnimationManager* m_manager;
  bool m_saved = false;
};

// Switches the document's construction-history update on while it lives
// (the bake asks for updates and needs them run); the saved state comes back
// on exit. A null document: nothing.
class HistoryUpdateEnableScope {
 public:
  explicit HistoryUpdateEnableScope(CRhinoDoc* doc);
  ~HistoryUpdateEnableScope();
  HistoryUpdateEnableScope(const HistoryUpdateEnableScope&) = delete;
  HistoryUpdateEnableScope& operator=(const HistoryUpdateEnableScope&) = delete;

 private:
  CRhinoHistoryManager* m_history = nullptr;
  bool m_saved = true;
};
