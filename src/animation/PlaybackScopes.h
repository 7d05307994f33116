#pragma once
// Scopes of the transport: command-window print capture while playing, the
// release that lets a line through it, the seeking flag, and the steady
// clock of the fixed-step playback clock.
class AnimationManager;

// The period of the timer that feeds the playback clock, in milliseconds
// (the shell's thread timer and the timeline panel's own).
inline constexpr unsigned int kPlaybackPeriodMs = 16;

// Seconds of the host's performance counter since a process-wide start
// point taken at the first call (0 at that call); steady and monotonic.
double PlaybackClockSeconds();

// Switches command-window capture off for its lifetime: what is printed
// inside reaches the command line even while playback captures printing.
class ScopedCommandPrintRelease {
 public:
  ScopedCommandPrintRelease();
  ~ScopedCommandPrintRelease();
  ScopedCommandPrintRelease(const ScopedCommandPrintRelease&) = delete;
  ScopedCommandPrintRelease& operator=(const ScopedCommandPrintRelease&) = delete;

 private:
  bool m_previous;
};

// When enabled, captures command-window printing for its lifetime; when it
// switched capture on itself it discards what was captured, so output
// printed inside never reaches the command line.
class ScopedCommandPrintCapture {
 public:
  explicit ScopedCommandPrintCapture(bool enabled);
  ~ScopedCommandPrintCapture();
  ScopedCommandPrintCapture(const ScopedCommandPrintCapture&) = delete;
  ScopedCommandPrintCapture& operator=(const ScopedCommandPrintCapture&) = delete;

 private:
  bool m_enabled;
  bool m_previous = false;
  bool m_owns = false;
};

// Sets the manager's seeking flag and puts the previous value back.
class SeekingFlagScope {
 public:
  explicit SeekingFlagScope(AnimationManager& manager);
  ~SeekingFlagScope();
  SeekingFlagScope(const SeekingFlagScope&) = delete;
  SeekingFlagScope& operator=(const SeekingFlagScope&) = delete;

 private:
  AnimationManager& m_manager;
  bool m_previous;
};
