#pragma once
// The document's own work, timed for benchmarks that take a playback tick
// apart: the lookup, copy, move and replacement of each transformed object
// and the idle pass's release of object versions nothing needs any more.
// The handlers of watchers notified meanwhile (the plug-in's own work) are
// not counted, though document work they start is. Off unless a benchmark
// switches it on; off, each timed stretch costs one flag test. On, it reads
// the processor's time-stamp counter (far cheaper than the system clock on
// a virtual machine) and takes its own reads' cost back out.
#include <cstdint>

namespace vorlane::host {

class DocumentWorkMeter {
 public:
  // Switching on measures what one read of the counter costs; switching on
  // or off starts the count again from zero.
  static void Enable(bool on);
  static bool Enabled() { return s_enabled; }
  // Document work counted since the last Reset, less the meter's reads inside it.
  static std::int64_t Nanoseconds();
  // What all the meter's reads since the last Reset cost, inside document
  // work or out: a timer around the whole takes this off.
  static std::int64_t OverheadNanoseconds();
  // Stretches of document work counted since the last Reset (one for each
  // outermost Scope and each resumption after a Pause). A stretch shorter
  // than the read cost taken out of it lowers Nanoseconds: this count, not
  // the time, says whether work was counted.
  static std::uint64_t Stretches() { return s_stretches; }
  static void Reset();

  // Document work from construction to destruction; nested stretches count once.
  class Scope {
   public:
    Scope() : m_counting(s_enabled) {
      if (m_counting && s_depth++ == 0) s_since = Read();
    }
    ~Scope() {
      if (m_counting && --s_depth == 0) Stop();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    bool m_counting;
  };

  // A stretch inside document work that is someone else's (a watcher's handler).
  class Pause {
   public:
    Pause() : m_savedDepth(s_enabled ? s_depth : 0) {
      if (m_savedDepth == 0) return;
      Stop();
      s_depth = 0;
    }
    ~Pause() {
      if (m_savedDepth == 0) return;
      s_depth = m_savedDepth;
      s_since = Read();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    int m_savedDepth;
  };

 private:
  static std::uint64_t Read();
  static void Stop() {
    s_ticks += Read() - s_since;
    ++s_stretches;
  }
  static bool s_enabled;
  static int s_depth;
  static std::uint64_t s_since;
  static std::uint64_t s_ticks;
  static std::uint64_t s_reads;
  static std::uint64_t s_stretches;
};

}  // namespace vorlane::host
