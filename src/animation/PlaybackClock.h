#pragma once
// The fixed-step clock of playback: fed with readings of a steady clock (in
// seconds), it answers how many whole frame periods to step. The time it
// has seen but not yet stepped is kept for the next reading, so playback
// neither drifts nor slows down when readings arrive late. It reads no clock
// itself: the transport's timer feeds it.
#include <cstdint>

class PlaybackClock {
 public:
  // A frame rate below 1 or not finite counts as 1 frame per second.
  static double FramesPerSecond(double rate);
  // The length of one frame: 1 / FramesPerSecond(rate).
  static double Period(double rate) { return 1.0 / FramesPerSecond(rate); }
  // round(t * f) / f with f = FramesPerSecond(rate), halves away from zero.
  static double Snap(double t, double rate);
  // floor(t * max(1, rate) + 1e-9): the whole frame a time lies in.
  static std::int64_t FrameIndex(double t, double rate);

  // Takes now as the last reading and drops what was kept.
  void Restart(double now) {
    m_reading = now;
    m_hasReading = true;
    m_remainder = 0.0;
  }
  // Forgets the reading and what was kept: the next reading steps one period.
  void Reset() {
    m_reading = 0.0;
    m_hasReading = false;
    m_remainder = 0.0;
  }
  // Drops the time kept since the last step (a seek or a wrap starts afresh).
  void DropRemainder() { m_remainder = 0.0; }

  // Adds the time elapsed since the last reading (one period when there is
  // none, or when the reading did not move forward or is not a number) and
  // returns the whole periods now held, at least 0; a period counts as whole
  // within 1e-9 s. What is left over is kept.
  std::int64_t Advance(double now, double rate);

  bool HasReading() const { return m_hasReading; }
  double LastReading() const { return m_reading; }
  // Seconds kept towards the next period.
  double Remainder() const { return m_remainder; }

 private:
  double m_reading = 0.0;
  // A reading of 0 is a reading: it is told apart from none by this flag.
  bool m_hasReading = false;
  double m_remainder = 0.0;
};
