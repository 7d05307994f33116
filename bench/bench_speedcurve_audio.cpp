// The audio-driven speed curve and the audio strip: one rebuild of the curve
// from a 60 s and a 10 s segment of a 48 kHz file (decode, envelope, 512
// samples, Douglas-Peucker), the 65,536 waveform bars of a 10-minute file
// (the worker's work), the UI thread's part of a waveform's arrival (the
// record received, the editor given the bars and repainted), and one step of
// a strip drag with both waveforms shown (mouse move, placement, repaint).
// Figures are read, never asserted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/audio_files.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "audio/AudioDecode.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve/AudioDrivenCurve.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "win_clock.h"
#include "win_ui.h"

namespace {

namespace fs = std::filesystem;

// (BM_RebuildParts: the duration query, the segment's decode and the rest, for 10 s.)
// A 48 kHz file of `seconds`, its loudness swelling and fading, made once.
std::wstring MusicFile(int seconds) {
  const fs::path path =
      fs::temp_directory_path() / ("vorlane_bench_audio_" + std::to_string(::getpid()) + "_" + std::to_string(seconds) + ".wav");
  if (!fs::exists(path))
    WriteTestWave(path, 48000, static_cast<std::uint64_t>(seconds) * 48000, false, [](double s) {
      return (0.5 + 0.4 * std::sin(0.7 * s)) * std::sin(2 * M_PI * 220 * s);
    });
  return path.wstring();
}

void BM_RebuildCurveFromAudio(benchmark::State& state) {
  const double segment = static_cast<double>(state.range(0));
  const std::wstring path = MusicFile(70);
  const AudioCurveClip clip{5.0, 5.0 + segment, 0.0, segment};
  // As the page runs it: the file's duration read when the audio was bound.
  double duration = 0.0;
  GetMediaDuration(path.c_str(), duration, nullptr);
  std::size_t keys = 0;
  for (auto _ : state) {
    const AudioCurveBuild build = BuildAudioDrivenCurve(path.c_str(), clip, 0.0, segment, duration);
    keys = build.keys.size();
    benchmark::DoNotOptimize(build.keys.data());
  }
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_RebuildCurveFromAudio)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_WaveformBarsOfTenMinutes(benchmark::State& state) {
  const std::wstring path = MusicFile(600);
  std::vector<float> bars;
  for (auto _ : state) {
    ComputeWaveformPeaks(path.c_str(), kSourceWaveformBars, bars, nullptr);
    benchmark::DoNotOptimize(bars.data());
  }
  state.counters["bars"] = static_cast<double>(bars.size());
}
BENCHMARK(BM_WaveformBarsOfTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page bound to a track whose 10-minute audio clip plays 0..4 s of it,
// its waveform arrived.
struct AudioPageScene {
  AnimationManager manager;
  CWnd host;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;

  AudioPageScene() {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    manager.SetEndTime(4.0);
    AnimationTrack* track = manager.GetOrCreateTrack(ON_UuidFromString(L"5C0BE7C0-0000-0000-0000-0000000000A0"),
                                                     TrackType::QuaternionKey);
    ON_UUID clipId = ON_nil_uuid;
    manager.CreateClip(clipId, AnimationClip::AudioSegment, track->GetTrackId());
    AnimationClip* clip = manager.FindClip(clipId);
    clip->audioSourcePath = MusicFile(600).c_str();
    clip->sourceIn = 10.0;
    clip->sourceOut = 12.0;
    clip->timelineStart = 1.0;
    clip->length = 2.0;
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 700), nullptr, 0);
    page = std::make_unique<CSpeedCurveInspectorDialog>(&host);
    page->Create(CSpeedCurveInspectorDialog::IDD, &host);
    page->MoveWindow(0, 0, 1200, 700);
    page->ShowWindow(SW_SHOW);
    page->SetTarget(&manager, track->GetTrackId());
    vorlane::win::WaitForBackgroundWork(60000);
    vorlane::win::PumpMessages();
    page->RebuildCurveFromAudio();  // the segment's waveform as well
    vorlane::win::PumpMessages();
  }
  ~AudioPageScene() {
    page->DestroyWindow();
    host.DestroyWindow();
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().TakeCommandLineHistory();
  }
  void Repaint() { ::RedrawWindow(page->Editor().m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
};

void BM_WaveformArrivalOnTheUiThread(benchmark::State& state) {
  AudioPageScene scene;
  const std::vector<float> bars = scene.page->WaveformRequest().Peaks();
  for (auto _ : state) {
    scene.page->Editor().SetSourceWaveform(bars);
    scene.Repaint();
  }
  state.counters["bars"] = static_cast<double>(bars.size());
}
BENCHMARK(BM_WaveformArrivalOnTheUiThread)->Unit(benchmark::kMillisecond);

void BM_StripDragStep(benchmark::State& state) {
  AudioPageScene scene;
  CSpeedCurveEditorCtrl& editor = scene.page->Editor();
  const SpeedCurvePlotRect plot = editor.GetPlotRect();
  const int y = (plot.top + plot.bottom) / 2;
  const int x = plot.left + plot.Width() * 2 / 4;  // inside the 1..3 s strip
  editor.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  int step = 0;
  for (auto _ : state) {
    editor.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + (step++ % 40) - 20, y));
    scene.Repaint();
  }
  editor.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  state.counters["plotWidth"] = plot.Width();
}
BENCHMARK(BM_StripDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The rebuild's parts for 10 s: the duration query, the segment's decode, and
// the envelope with the samples, the thinning and the segment's waveform.
void BM_RebuildParts(benchmark::State& state) {
  const std::wstring path = MusicFile(70);
  const int part = static_cast<int>(state.range(0));
  AudioBuffer decoded;
  DecodeAudioSegment(path.c_str(), 4.94, 15.06, decoded, nullptr);
  for (auto _ : state) {
    if (part == 0) {
      double seconds = 0;
      GetMediaDuration(path.c_str(), seconds, nullptr);
      benchmark::DoNotOptimize(seconds);
    } else if (part == 1) {
      AudioBuffer buffer;
      DecodeAudioSegment(path.c_str(), 4.94, 15.06, buffer, nullptr);
      benchmark::DoNotOptimize(buffer.samples.data());
    } else if (part == 3) {
      const AudioCurveBuild build = BuildAudioDrivenCurve(path.c_str(), AudioCurveClip{5, 15, 0, 10}, 0, 10, 70);
      benchmark::DoNotOptimize(build.keys.data());
    } else {
      AudioEnvelope envelope;
      ComputeRmsEnvelope(decoded.samples, decoded.sampleRate, 0.02, 0.01, envelope);
      SmoothEnvelope(envelope, 0.03);
      const AudioCurveDecodeWindow window{5, 15, 4.94, 15.06};
      const std::vector<SpeedCurveKey> keys = AudioDrivenKeys(envelope, window, AudioCurveClip{5, 15, 0, 10}, 70, 0, 10);
      const std::vector<float> bins = SegmentWaveformBins(decoded, 4.94, 5, 15);
      benchmark::DoNotOptimize(keys.data());
      benchmark::DoNotOptimize(bins.data());
    }
  }
}
BENCHMARK(BM_RebuildParts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
