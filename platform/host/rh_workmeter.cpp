#include "rh_workmeter.h"

#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vorlane::host {

bool DocumentWorkMeter::s_enabled = false;
int DocumentWorkMeter::s_depth = 0;
std::uint64_t DocumentWorkMeter::s_since = 0;
std::uint64_t DocumentWorkMeter::s_ticks = 0;
std::uint64_t DocumentWorkMeter::s_reads = 0;
std::uint64_t DocumentWorkMeter::s_stretches = 0;

namespace {

using MeterClock = std::chrono::steady_clock;

std::int64_t MeterClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(MeterClock::now().time_since_epoch()).count();
}

std::uint64_t MeterRawTicks() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(MeterClockNanoseconds());
#endif
}

// Counter ticks per nanosecond and the ticks one read costs, measured when
// the meter is switched on.
struct MeterCalibration {
  double ticksPerNanosecond = 1.0;
  double ticksPerRead = 0.0;
};
MeterCalibration g_meterCalibration;

MeterCalibration CalibrateMeter() {
  const std::int64_t clock0 = MeterClockNanoseconds();
  const std::uint64_t ticks0 = MeterRawTicks();
  // A read's cost is the least of several short batches: a batch the
  // thread was switched out in counts for nothing.
  constexpr int kBatches = 20, kReadsPerBatch = 1000;
  double ticksPerRead = 0.0;
  for (int batch = 0; batch < kBatches; ++batch) {
    const std::uint64_t first = MeterRawTicks();
    std::uint64_t last = first;
    for (int i = 0; i < kReadsPerBatch; ++i) last = MeterRawTicks();
    const double perRead = static_cast<double>(last - first) / kReadsPerBatch;
    if (batch == 0 || perRead < ticksPerRead) ticksPerRead = perRead;
  }
  // Long enough that the system clock's own cost and grain do not matter.
  std::int64_t clock1 = MeterClockNanoseconds();
  while (clock1 - clock0 < 2000000) clock1 = MeterClockNanoseconds();
  const std::uint64_t ticks1 = MeterRawTicks();
  MeterCalibration c;
  c.ticksPerNanosecond = static_cast<double>(ticks1 - ticks0) / static_cast<double>(clock1 - clock0);
  c.ticksPerRead = ticksPerRead;
  return c;
}

std::int64_t MeterTicksToNanoseconds(double ticks) {
  return ticks <= 0 ? 0 : static_cast<std::int64_t>(ticks / g_meterCalibration.ticksPerNanosecond);
}

}  // namespace

void DocumentWorkMeter::Enable(bool on) {
  if (on && !s_enabled) g_meterCalibration = CalibrateMeter();
  s_enabled = on;
  s_depth = 0;
  Reset();
}

void DocumentWorkMeter::Reset() {
  s_ticks = 0;
  s_reads = 0;
  s_stretches = 0;
}

std::uint64_t DocumentWorkMeter::Read() {
  ++s_reads;
  return MeterRawTicks();
}

// Each counted stretch holds about one read's cost: the end of the read
// that starts it and the start of the one that ends it.
std::int64_t DocumentWorkMeter::Nanoseconds() {
  return MeterTicksToNanoseconds(static_cast<double>(s_ticks) - static_cast<double>(s_stretches) * g_meterCalibration.ticksPerRead);
}

std::int64_t DocumentWorkMeter::OverheadNanoseconds() {
  return MeterTicksToNanoseconds(static_cast<double>(s_reads) * g_meterCalibration.ticksPerRead);
}

}  // namespace vorlane::host
