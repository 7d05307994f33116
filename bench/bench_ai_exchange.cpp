// The AI exchange: composing a request of 80 chat turns and 256 curve
// samples, reading a 1 MiB reply of five variants, sampling a 514-key curve
// for a revision, one status poll, and a whole round trip with the worker
// stand-in (process start, request and reply files, parsing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "speedcurve/AiExchange.h"
#include "speedcurve/AiWorkerRunner.h"
#include "win_process.h"

namespace {

// Keys evenly spaced over [0, 1], on a line with a small sine wave added. The count must be at
// least 2, since the spacing divides by count - 1. The wave is shallow enough that the values
// still rise throughout, from 0 to about 0.973.
std::vector<AiCurveKey> WavyKeys(int count) {
  std::vector<AiCurveKey> keys;
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / (count - 1);
    keys.push_back({t, std::fmin(1.0, std::fmax(0.0, t + 0.05 * std::sin(12.0 * t))), 0.5 + t, 0.5 + t, 0.3, 0.4, 1});
  }
  return keys;
}

// The turns alternate, user first, and their text has outer spaces, quotes and a tab, so composing
// the JSON has characters to escape. All inputs are made before the loop.
void BM_BuildAiRequestJson(benchmark::State& state) {
  std::vector<AiChatTurn> turns;
  for (int i = 0; i < 80; ++i)
    turns.push_back({i % 2 ? L"assistant" : L"user",
                     L"  Make the start gentler and let the \"end\" settle\tsoftly, turn " + std::to_wstring(i) + L"  "});
  const std::vector<AiCurveKey> samples = WavyKeys(256);
  const AiApiSettings endpoint{L"https://api.example/v1", L"model-x", L"sk-0123456789abcdef"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(BuildAiRequestJson(L"https://srv", L"user", L"device", true, false, endpoint,
                                                L"gentle start", L"steeper", L"Here you are", 4.0, samples, samples, 1,
                                                turns, L"/tmp/vl_ai_status_0123.txt"));
  }
}
BENCHMARK(BM_BuildAiRequestJson)->Unit(benchmark::kMicrosecond);

// Writes the JSON by hand. The doubled backslashes put the two characters \n into the text, which
// a JSON reader turns into a line break; a raw line break inside a JSON string would be invalid.
std::string MegabyteReply() {
  std::string reply = "{\"ok\":true,\"variants\":[";
  for (int v = 0; v < 5; ++v) {
    reply += v ? ",{" : "{";
    reply += "\"name\":\"Variant " + std::to_string(v) + "\",\"aiAnalysis\":\"a fitting \\\"curve\\\"\",\"tmnText\":\"";
    reply += "TMN_SPEEDCURVE 1\\n# t value inSlope outSlope inWeight outWeight mode\\n";
    // About a fifth of a MiB of key lines per variant.
    for (int i = 0; i <= 2300; ++i) {
      // The longest line takes 97 characters: two numbers of up to 22 each, such as 1/2300 printed
      // with 17 significant digits, plus the fixed text. A longer format needs this size checked
      // again, as snprintf would cut the line short.
      char line[128];
      std::snprintf(line, sizeof line, "%.17g %.17g 0.5 0.5 0.33333333333333331 0.33333333333333331 1\\n", i / 2300.0,
                    i / 2300.0);
      reply += line;
    }
    reply += "\"}";
  }
  return reply + "]}";
}

void BM_ParseAiWorkerReply(benchmark::State& state) {
  const std::string reply = MegabyteReply();
  for (auto _ : state) {
    // Fresh outputs each round keep variants from piling up across iterations.
    std::vector<AiReplyVariant> variants;
    std::wstring error;
    benchmark::DoNotOptimize(ParseAiWorkerReply(reply, variants, error));
  }
  state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_ParseAiWorkerReply)->Unit(benchmark::kMillisecond);

void BM_ResampleCurveForPrompt(benchmark::State& state) {
  // 514 keys give a spacing of 1/513; they are built once, outside the timing.
  const std::vector<AiCurveKey> keys = WavyKeys(514);
  for (auto _ : state) benchmark::DoNotOptimize(ResampleCurveForPrompt(keys, 96));
}
BENCHMARK(BM_ResampleCurveForPrompt)->Unit(benchmark::kMicrosecond);

void BM_StatusPoll(benchmark::State& state) {
  const std::wstring path = MakeAiStatusFilePath();
  std::string error;
  // The file stays unchanged during the loop, so each poll meets the same three lines.
  FILE* file = std::fopen(std::string(path.begin(), path.end()).c_str(), "wb");
  std::fputs("start\nvariants\nkeys\n", file);
  std::fclose(file);
  for (auto _ : state) {
    // Reset every round, so no poll starts from the phase the previous one found.
    AiStatusPhase phase = AiStatusPhase::None;
    benchmark::DoNotOptimize(PollAiStatusPhase(path, phase));
  }
  ::unlink(std::string(path.begin(), path.end()).c_str());
}
BENCHMARK(BM_StatusPoll)->Unit(benchmark::kMicrosecond);

void BM_WorkerRoundTrip(benchmark::State& state) {
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", VORLANE_BIN_DIR "/vorlane-ai-worker");
  // The empty wide literal in front makes the whole joined literal wide, which works only while
  // the macro is a plain string literal.
  const std::wstring script = L"" VORLANE_BIN_DIR "/AI/ai_curve_worker.ps1";
  const std::string request = BuildAiRequestJson(L"", L"", L"", true, false, {}, L"gentle start", L"", L"", 4.0, {}, {},
                                                 3, {}, L"");
  for (auto _ : state) {
    std::string reply;
    std::wstring error;
    std::vector<AiReplyVariant> variants;
    // The reply is parsed only if the worker ran, and the parsing counts in the measured time.
    if (!RunLocalAiWorker(script, request, 10000, reply, &error) || !ParseAiWorkerReply(reply, variants, error)) {
      state.SkipWithError("the worker stand-in did not answer");
      break;
    }
  }
}
// Real time is used because the worker is a separate process, whose work this process's CPU time
// would leave out.
BENCHMARK(BM_WorkerRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
