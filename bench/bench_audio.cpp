// The audio library's costs on a 3-minute 44.1 kHz stereo MP3, written once
// through the media platform's sink writer: a whole decode to 48 kHz mono,
// its waveform bars, a 30 s segment at the 2-minute point through the
// player, a loudness envelope of a minute, and the MP3 export of three
// minutes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDecode.h"
#include "audio/AudioEnvelope.h"
#include "audio/AudioPlayer.h"
#include "audio/Mp3Writer.h"
#include "mf_api.h"

namespace {

double MusicAt(double t) { return 0.4 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)); }

std::vector<float> Music(int rate, double seconds) {
  // The length is cut to a whole number of samples: 48000 and 60.0 give 2,880,000.
  std::vector<float> s(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(MusicAt(static_cast<double>(i) / rate));
  return s;
}

// Media objects are reference counted, so the deleter gives back one reference instead of calling
// delete.
struct BenchRelease {
  void operator()(MFObject* object) const { object->Release(); }
};
template <class T>
using BenchRef = std::unique_ptr<T, BenchRelease>;

// Builds a 16-bit stereo type. The byte rate comes from the caller because it depends on the
// subtype: 16000 for MP3 is 128 kbit/s, while PCM needs 44100 * 4 = 176400.
BenchRef<IMFMediaType> AudioType(const GUID& subtype, UINT32 rate, UINT32 bytesPerSecond) {
  IMFMediaType* made = nullptr;
  MFCreateMediaType(&made);
  made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  made->SetGUID(MF_MT_SUBTYPE, subtype);
  made->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
  made->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  made->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  made->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytesPerSecond);
  return BenchRef<IMFMediaType>(made);
}

// Three minutes of 44.1 kHz stereo at 128 kbit/s: the two channels differ
// (the right one a little later), so folding to mono is real work.
bool WriteStereoMp3(const std::wstring& path) {
  constexpr UINT32 rate = 44100;
  IMFSinkWriter* made = nullptr;
  if (FAILED(MFCreateSinkWriterFromURL(path.c_str(), nullptr, nullptr, &made))) return false;
  // Takes over the reference at once, so each early return below releases the writer.
  const BenchRef<IMFSinkWriter> writer(made);
  DWORD stream = 0;
  // The order is fixed: the stream must exist before its input type can be set, and both must be
  // in place before BeginWriting. PCM input on an MP3 stream is what makes the writer encode.
  if (FAILED(writer->AddStream(AudioType(MFAudioFormat_MP3, rate, 16000).get(), &stream)) ||
      FAILED(writer->SetInputMediaType(stream, AudioType(MFAudioFormat_PCM, rate, rate * 4).get(), nullptr)) ||
      FAILED(writer->BeginWriting()))
    return false;
  // Works one second at a time, so a pass builds only 88,200 values, or 176,400 bytes, of PCM.
  for (std::size_t second = 0; second < 180; ++second) {
    std::vector<std::int16_t> pcm(2 * rate);
    for (std::size_t i = 0; i < rate; ++i) {
      // Time counts from the start of the file, not of the second, which keeps the sine continuous
      // from one sample object to the next.
      const double t = static_cast<double>(second * rate + i) / rate;
      pcm[2 * i] = FloatToPcm16(static_cast<float>(MusicAt(t)));
      // 0.7 ms is about 31 samples at 44.1 kHz.
      pcm[2 * i + 1] = FloatToPcm16(static_cast<float>(MusicAt(t - 0.0007)));
    }
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    MFCreateSample(&sample);
    MFCreateMemoryBuffer(static_cast<DWORD>(pcm.size() * 2), &buffer);
    const BenchRef<IMFSample> heldSample(sample);
    const BenchRef<IMFMediaBuffer> heldBuffer(buffer);
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, pcm.data(), pcm.size() * 2);
    buffer->Unlock();
    // A new memory buffer has a current length of zero, so without this the sample would carry no
    // data.
    buffer->SetCurrentLength(static_cast<DWORD>(pcm.size() * 2));
    sample->AddBuffer(buffer);
    if (FAILED(writer->WriteSample(stream, sample))) return false;
  }
  // The file is complete only after Finalize, so its result decides the outcome.
  return SUCCEEDED(writer->Finalize());
}

const std::wstring& ThreeMinuteMp3() {
  static const std::wstring path = [] {
    // The process id keeps runs at the same time from writing to one file.
    const auto file = std::filesystem::temp_directory_path() / ("vorlane_bench_" + std::to_string(::getpid()) + ".mp3");
    if (!WriteStereoMp3(file.wstring())) std::abort();
    // atexit takes a plain function pointer, so the lambda cannot capture the path and builds it
    // again from the process id.
    std::atexit([] { std::filesystem::remove(std::filesystem::temp_directory_path() / ("vorlane_bench_" + std::to_string(::getpid()) + ".mp3")); });
    return file.wstring();
  }();
  return path;
}

void BM_DecodeAudioFile3MinMp3(benchmark::State& state) {
  const std::wstring& path = ThreeMinuteMp3();
  for (auto _ : state) {
    AudioBuffer buffer;
    if (!DecodeAudioFile(path.c_str(), buffer, nullptr)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(buffer.samples.data());
  }
}
BENCHMARK(BM_DecodeAudioFile3MinMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WaveformPeaks65536Bars(benchmark::State& state) {
  const std::wstring& path = ThreeMinuteMp3();
  std::vector<float> bars;
  for (auto _ : state)
    if (!ComputeWaveformPeaks(path.c_str(), 65536, bars, nullptr)) state.SkipWithError("peaks failed");
}
BENCHMARK(BM_WaveformPeaks65536Bars)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayCacheMiss30sAt2Min(benchmark::State& state) {
  const std::wstring& path = ThreeMinuteMp3();
  double shift = 0.0;
  for (auto _ : state) {
    AudioPlayer player;  // a fresh player: nothing cached
    // Gives each iteration a range no earlier one asked for, while its length stays 30 s.
    shift += 1e-3;
    if (!player.Play(path, 120.0 + shift, 150.0 + shift, 0.0, 30.0, 0.0)) state.SkipWithError("play failed");
  }
}
BENCHMARK(BM_PlayCacheMiss30sAt2Min)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlayCacheHit(benchmark::State& state) {
  const std::wstring& path = ThreeMinuteMp3();
  AudioPlayer player;
  // Loads the segment before timing starts; the loop repeats the same path and range and changes
  // only the last argument.
  player.Play(path, 120.0, 150.0, 0.0, 30.0, 0.0);
  for (auto _ : state) benchmark::DoNotOptimize(player.Play(path, 120.0, 150.0, 0.0, 30.0, 1.0));
}
BENCHMARK(BM_PlayCacheHit)->Unit(benchmark::kMicrosecond);

void BM_Envelope60s(benchmark::State& state) {
  const std::vector<float> samples = Music(48000, 60.0);
  AudioEnvelope envelope;
  for (auto _ : state) {
    ComputeRmsEnvelope(samples, 48000, 0.02, 0.01, envelope);
    SmoothEnvelope(envelope, 0.03);
    float sum = 0.0f;
    // The lookups are 60 / 512 = 0.117 s apart and run from 0 to 59.88 s.
    for (int i = 0; i < 512; ++i) sum += SampleEnvelope(envelope, i * 60.0 / 512);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Envelope60s)->Unit(benchmark::kMillisecond);

void BM_EncodeMp3File3MinMono48k(benchmark::State& state) {
  const std::vector<float> samples = Music(48000, 180.0);
  const auto file = std::filesystem::temp_directory_path() / ("vorlane_bench_out_" + std::to_string(::getpid()) + ".mp3");
  for (auto _ : state)
    if (!EncodeMp3File(file.wstring(), samples, 48000, nullptr)) state.SkipWithError("encode failed");
  // Each iteration writes to the same path, so one removal after the loop is enough.
  std::filesystem::remove(file);
}
BENCHMARK(BM_EncodeMp3File3MinMono48k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
