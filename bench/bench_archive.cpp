// Archive throughput: one million doubles written and read through the
// buffer archives, one call per value and as one array.
#include <benchmark/benchmark.h>

#include <vector>

#include "on_archive.h"

namespace {

// Compares a call per value with one array call for the same million doubles, in both directions
// through memory archives. The read benchmarks prepare their bytes before the loop, each with the
// writer that matches its way of reading. The write benchmarks construct a fresh archive in each
// iteration, so its set-up and release are part of the time. Throughput is worked out from the
// payload alone, 8,000,000 bytes an iteration, without whatever the archive adds.
constexpr size_t kValueCount = 1000000;

const std::vector<double>& Values() {
  // Filled once by the lambda on first use; later calls return the same vector.
  static const std::vector<double> values = [] {
    std::vector<double> v(kValueCount);
    for (size_t i = 0; i < kValueCount; ++i) v[i] = 0.001 * (double)i;
    return v;
  }();
  return values;
}

std::vector<unsigned char> WrittenOneByOne() {
  // The starting size covers the 8,000,000 payload bytes and 64 more, so the buffer need not grow
  // step by step while values arrive.
  ON_Write3dmBufferArchive a(kValueCount * sizeof(double) + 64, 0, 0, 0);
  for (double d : Values()) a.WriteDouble(d);
  return a.Bytes();
}

std::vector<unsigned char> WrittenAsArray() {
  ON_Write3dmBufferArchive a(kValueCount * sizeof(double) + 64, 0, 0, 0);
  a.WriteArray(Values());
  return a.Bytes();
}

void BM_WriteDoubleEach(benchmark::State& state) {
  for (auto _ : state) {
    ON_Write3dmBufferArchive a(kValueCount * sizeof(double) + 64, 0, 0, 0);
    for (double d : Values()) a.WriteDouble(d);
    benchmark::DoNotOptimize(a.SizeOfArchive());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kValueCount * sizeof(double)));
}
BENCHMARK(BM_WriteDoubleEach)->Unit(benchmark::kMillisecond);

void BM_WriteDoubleArray(benchmark::State& state) {
  for (auto _ : state) {
    ON_Write3dmBufferArchive a(kValueCount * sizeof(double) + 64, 0, 0, 0);
    a.WriteArray(Values());
    benchmark::DoNotOptimize(a.SizeOfArchive());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kValueCount * sizeof(double)));
}
BENCHMARK(BM_WriteDoubleArray)->Unit(benchmark::kMillisecond);

// Inside a CRC chunk every byte also goes through the running CRC.
void BM_WriteDoubleArrayInCrcChunk(benchmark::State& state) {
  for (auto _ : state) {
    ON_Write3dmBufferArchive a(kValueCount * sizeof(double) + 64, 0, 0, 0);
    // The array has to be written between Begin and End to count as chunk content; both calls are
    // timed with it.
    a.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
    a.WriteArray(Values());
    a.EndWrite3dmChunk();
    benchmark::DoNotOptimize(a.SizeOfArchive());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kValueCount * sizeof(double)));
}
BENCHMARK(BM_WriteDoubleArrayInCrcChunk)->Unit(benchmark::kMillisecond);

void BM_ReadDoubleEach(benchmark::State& state) {
  const std::vector<unsigned char> bytes = WrittenOneByOne();
  for (auto _ : state) {
    ON_Read3dmBufferArchive a(bytes.size(), bytes.data(), false, 0, 0);
    double sum = 0, d = 0;
    // Stops at the first failed read. Summing uses every value read, so the compiler cannot drop
    // the reads.
    for (size_t i = 0; i < kValueCount && a.ReadDouble(&d); ++i) sum += d;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kValueCount * sizeof(double)));
}
BENCHMARK(BM_ReadDoubleEach)->Unit(benchmark::kMillisecond);

void BM_ReadDoubleArray(benchmark::State& state) {
  const std::vector<unsigned char> bytes = WrittenAsArray();
  for (auto _ : state) {
    ON_Read3dmBufferArchive a(bytes.size(), bytes.data(), false, 0, 0);
    // A new vector in each iteration keeps the allocation for the values inside the measured time.
    std::vector<double> values;
    a.ReadArray(values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(kValueCount * sizeof(double)));
}
BENCHMARK(BM_ReadDoubleArray)->Unit(benchmark::kMillisecond);

}  // namespace
