#pragma once
// The transport's flags between its steps: how many clock steps ran, whether
// a Seek is running, the hold that freezes the clock while the user moves
// objects during playback, the command-window capture a transport step
// switched on, and a user transform that asks for the constraint passes
// again. The manager decides when each changes; this only holds them.
#include <cstdint>

class TransportState {
 public:
  // ---- clock steps ----
  // How many clock steps ran while playing since the manager was made.
  unsigned int TickCount() const { return m_ticks; }
  void CountTick() { ++m_ticks; }

  // ---- seeking ----
  bool IsSeeking() const { return m_seeking; }
  void SetSeeking(bool on) { m_seeking = on; }

  // ---- the playback hold ----
  bool IsPlaybackHeld() const { return m_held; }
  // Held from the host's millisecond count `now`.
  void Hold(std::uint64_t now) {
    m_held = true;
    m_heldSince = now;
  }
  // True while a hold that began at a known time is younger than `ms` at `now`.
  bool HoldIsYoungerThan(std::uint64_t now, std::uint64_t ms) const {
    return now != 0 && m_heldSince != 0 && now - m_heldSince < ms;
  }
  void ReleaseHold() {
    m_held = false;
    m_heldSince = 0;
  }

  // ---- command-window capture ----
  // Whether a step of the transport (Play, a tick) captures command-window printing.
  bool IsPrintCaptureActive() const { return m_capturing; }
  // previous: whether capture was on before the step switched it on.
  void BeginPrintCapture(bool previous) {
    m_capturing = true;
    m_captureBefore = previous;
  }
  // Capture ends; returns whether it was on before the step.
  bool EndPrintCapture() {
    m_capturing = false;
    return m_captureBefore;
  }

  // ---- a user transform waiting for the constraint passes ----
  bool IsExternalTransformPending() const { return m_externalPending; }
  void RequestConstraintReapply() { m_externalPending = true; }
  void ClearConstraintReapply() { m_externalPending = false; }

 private:
  unsigned int m_ticks = 0;
  bool m_seeking = false;
  bool m_held = false;
  std::uint64_t m_heldSince = 0;
  bool m_capturing = false;
  bool m_captureBefore = false;
  bool m_externalPending = false;
};
