// The update download against a loopback HTTPS server in this process: a
// 50 MiB package written to the staging disk (the rate, handshake included),
// and how long a cancel takes to stop the transfer, while the body streams
// at full speed and while it trickles in.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "loopback_server.h"
#include "net/UpdateDownload.h"

namespace {

// The benchmarks here share one fixture, which holds a loopback HTTPS server, the test network
// that leads the download code to it, and a scratch folder. Each benchmark touches the fixture
// before its loop, so certificates, server and package are made outside the timed part. The rate
// benchmark downloads and adds up bytes, while the cancel benchmarks run the transfer on a second
// thread and time its stop. Members are declared in dependency order: the authority issues the
// certificate, and the server keeps a pointer to it. The network needs the server's port, so it is
// made in the constructor body and dropped first in the destructor.
struct UpdateBenchFixture {
  UpdateBenchFixture() : certificate(authority.Issue(vorlane::test::TestHostNames())), server(&certificate) {
    char folder[] = "/tmp/vorlane_bench_update_XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    scratch = folder;
    network = std::make_unique<vorlane::test::ScopedTestNetwork>(authority, vorlane::test::TestHostNames(), server.Port());
    auto package = std::make_shared<std::string>(50u << 20, '\0');
    // The product is taken before the shift, and the cast keeps the low eight bits: i = 1 gives
    // 2654435761 >> 13 = 324027, stored as byte 187.
    for (std::size_t i = 0; i < package->size(); ++i) (*package)[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::shared_ptr<const std::string> body = package;
    // The handler captures the shared pointer by value, so the package outlives the constructor
    // and replies refer to it instead of building 50 MiB per request.
    server.On("/Vorlane1.2.0.zip", [body](const vorlane::test::TestRequest&) {
      vorlane::test::TestReply reply{200, {}, "application/zip"};
      reply.sharedBody = body;
      return reply;
    });
    server.On("/trickle.zip", [](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, std::string(100000, 't'), "application/zip", {}, -1, 1};
    });
  }
  ~UpdateBenchFixture() {
    network.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  vorlane::test::TestCertificateAuthority authority;
  vorlane::test::TestCertificate certificate;
  vorlane::test::LoopbackServer server;
  std::unique_ptr<vorlane::test::ScopedTestNetwork> network;
  std::string scratch;
};

UpdateBenchFixture& Shared() {
  static UpdateBenchFixture fixture;
  return fixture;
}

// All downloads go to this one path, so one must have returned before the next starts.
ON_wString Target() { return ON_wString(std::filesystem::path(Shared().scratch + "/package.zip").wstring().c_str()); }

void BM_UpdateDownload50MiB(benchmark::State& state) {
  Shared();
  const ON_wString target = Target();
  int64_t bytes = 0;
  for (auto _ : state) {
    // Fresh counters for each pass, because the sum below adds this pass's count alone.
    std::atomic<int64_t> downloaded{0}, total{0};
    std::atomic<bool> cancel{false};
    int status = 0;
    ON_wString error;
    if (!DownloadFileWithProgress(L"https://dl.example.org/Vorlane1.2.0.zip", target, kUpdateDownloadTimeoutMs,
                                  downloaded, total, cancel, status, error)) {
      state.SkipWithError("the download failed");
      break;
    }
    bytes += downloaded;
  }
  state.SetBytesProcessed(bytes);
}
// Wall-clock time also covers waiting for the network and the server's threads, which this
// thread's CPU time would miss; the byte rate is based on it too.
BENCHMARK(BM_UpdateDownload50MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the cancel flag's setting to the transfer's return; the iteration's
// time is that latency (manual time), the worst one a counter.
void CancelLatency(benchmark::State& state, const wchar_t* url) {
  Shared();
  const ON_wString target = Target();
  double worstMs = 0;
  for (auto _ : state) {
    std::atomic<int64_t> downloaded{0}, total{0};
    std::atomic<bool> cancel{false};
    // Lets the wait below end when the transfer returns without having received a byte; otherwise
    // it would spin forever.
    std::atomic<bool> returned{false};
    // A plain variable is enough: the transfer thread writes it, and this thread reads it only
    // after the join.
    std::chrono::steady_clock::time_point end;
    std::thread transfer([&] {
      int status = 0;
      ON_wString error;
      DownloadFileWithProgress(url, target, kUpdateDownloadTimeoutMs, downloaded, total, cancel, status, error);
      end = std::chrono::steady_clock::now();
      returned = true;
    });
    while (downloaded.load() == 0 && !returned.load()) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    cancel = true;
    transfer.join();
    // The end is stamped inside the transfer thread, so thread exit and join are not counted. A
    // stop after 2.5 ms gives 0.0025 here and 2.5 for worstMs.
    const double seconds = std::chrono::duration<double>(end - start).count();
    worstMs = std::max(worstMs, seconds * 1000);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_ms"] = worstMs;
}

void BM_UpdateCancelWhileStreaming(benchmark::State& state) {
  CancelLatency(state, L"https://dl.example.org/Vorlane1.2.0.zip");
}
// The count is fixed because the manual time covers only the short latency; a count chosen from it
// could repeat the untimed connection and wait very often.
BENCHMARK(BM_UpdateCancelWhileStreaming)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_UpdateCancelWhileTrickling(benchmark::State& state) { CancelLatency(state, L"https://dl.example.org/trickle.zip"); }
BENCHMARK(BM_UpdateCancelWhileTrickling)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
