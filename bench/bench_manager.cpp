// The manager's block and undo snapshots on 1,000 tracks x 100 keys, and the
// track list on 1,000 tracks. Figures are read, never asserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "on_archive.h"

namespace {

// All four benchmarks work on one manager of this size, which Shared() builds on first use and
// keeps until the process ends. They call it before their timing loops, so neither the building
// nor the round-trip check is measured. BM_ReadBlock reads back into that same manager the block
// it has just written from it, so the benchmarks after it still find the same kind of content.
constexpr int kTrackCount = 1000;
constexpr int kKeysPerTrack = 100;

ON_UUID ObjectId(int n) {
  ON_UUID id = ON_nil_uuid;
  // Counting from 1 keeps object 0 from getting the nil id.
  id.Data1 = static_cast<unsigned int>(n + 1);
  return id;
}

// Keys of position, rotation or scale (never rotation and scale on one key).
std::unique_ptr<AnimationManager> BigManager() {
  auto m = std::make_unique<AnimationManager>();
  m->SetEndTime(100.0);
  for (int i = 0; i < kTrackCount; ++i) {
    // Every fifth track is a QuaternionKey track: 200 of the 1,000, against 800 Keyframe tracks.
    AnimationTrack* t = m->GetOrCreateTrack(ObjectId(i), i % 5 == 0 ? TrackType::QuaternionKey : TrackType::Keyframe);
    std::vector<AnimationKeyframe> keys;
    keys.reserve(kKeysPerTrack);
    for (int k = 0; k < kKeysPerTrack; ++k) {
      const double time = k / 30.0;
      // The types take turns by k: 34 position keys, 33 rotation keys and 33 scale keys per track,
      // the last at 99 / 30 = 3.3 s.
      const int type = k % 3 == 0 ? KeyframeType::Position : (k % 3 == 1 ? KeyframeType::Rotation : KeyframeType::Scale);
      AnimationKeyframe key(time, type, ON_3dPoint(k, i, 0));
      if (type == KeyframeType::Rotation) key.SetRotation(ON_Quaternion::Rotation(0.01 * k, ON_3dVector(0, 0, 1)));
      if (type == KeyframeType::Scale) key.SetScale(ON_3dVector(1 + 0.01 * k, 1, 1));
      keys.push_back(key);
    }
    t->SetKeyframes(keys);
  }
  return m;
}

AnimationManager& Shared() {
  static std::unique_ptr<AnimationManager> m = [] {
    auto built = BigManager();
    // The promise the benchmarks rest on: written, read and written again gives the same bytes.
    ON_Write3dmBufferArchive first(0, 0, 70, 0);
    built->WriteAnimationBlock(first, true);
    ON_Read3dmBufferArchive in(first.SizeOfArchive(), first.Buffer(), false, 70, 0);
    built->ReadAnimationBlock(in, false);
    ON_Write3dmBufferArchive second(0, 0, 70, 0);
    built->WriteAnimationBlock(second, true);
    // A mismatch is only printed; the benchmarks still run.
    std::fprintf(stderr, "block bytes %zu, identical after read and write: %s\n", first.SizeOfArchive(),
                 first.Bytes() == second.Bytes() ? "yes" : "NO");
    return built;
  }();
  return *m;
}

void BM_WriteBlock(benchmark::State& state) {
  AnimationManager& m = Shared();
  for (auto _ : state) {
    // A new archive per pass, so each write starts from an empty buffer; creating it is part of
    // the time.
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    benchmark::DoNotOptimize(m.WriteAnimationBlock(out, true));
  }
}
BENCHMARK(BM_WriteBlock)->Unit(benchmark::kMillisecond);

void BM_ReadBlock(benchmark::State& state) {
  AnimationManager& m = Shared();
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  m.WriteAnimationBlock(out, true);
  const std::vector<unsigned char> bytes = out.Bytes();
  for (auto _ : state) {
    // A new reader per pass starts again at the first byte; the bytes themselves are prepared
    // once, outside the timing.
    ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
    benchmark::DoNotOptimize(m.ReadAnimationBlock(in, false));
  }
}
BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMillisecond);

void BM_TakeSnapshot(benchmark::State& state) {
  AnimationManager& m = Shared();
  for (auto _ : state) {
    // The snapshot lives for one pass, so freeing it is timed along with taking it.
    AnimationSnapshot s;
    benchmark::DoNotOptimize(TakeAnimationSnapshot(m, s));
  }
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMillisecond);

void BM_GetTrackList(benchmark::State& state) {
  AnimationManager& m = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(m.GetTrackList());
}
BENCHMARK(BM_GetTrackList)->Unit(benchmark::kMicrosecond);

}  // namespace
