// The network services against a loopback HTTPS server in this process:
// whole requests on new connections (handshake included), the update check,
// the JSON reader on a large reply, the announcement list, the settings
// file with its protected values, and the load's announcement fetch against
// a server that does not answer.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "net/AnnouncementOnLoad.h"
#include "net/AnnouncementService.h"
#include "net/HttpClient.h"
#include "net/NetText.h"
#include "net/NetworkSettings.h"
#include "net/UpdateCheck.h"

namespace {

// One server, one authority and one private profile for the whole run.
struct Fixture {
  Fixture() : certificate(authority.Issue(vorlane::test::TestHostNames())), server(&certificate) {
    // mkdtemp writes the unique name over the trailing XXXXXX, so the path must be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/vorlane_bench_net_XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    profile = folder;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    ::unsetenv("TMN_UPDATE_MANIFEST_URL");
    network = std::make_unique<vorlane::test::ScopedTestNetwork>(authority, vorlane::test::TestHostNames(), server.Port());
    // The 10,485,760 bytes are built once and the handler captures the shared pointer, so making a
    // reply does not fill another 10 MiB string.
    const auto tenMiB = std::make_shared<const std::string>(10u << 20, 'x');
    server.On("/ten", [tenMiB](const vorlane::test::TestRequest&) {
      vorlane::test::TestReply reply{200, {}, "application/zip"};
      reply.sharedBody = tenMiB;
      return reply;
    });
    // Spaces after the closing brace are still valid JSON, so the 29-byte object grows to a
    // 1,053-byte reply without changing its meaning.
    const std::string kib(1024, ' ');
    server.On("/api/ai/ping", [kib](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, "{\"ok\":true,\"message\":\"ready\"}" + kib};
    });
    server.On("/api/update/latest", [](const vorlane::test::TestRequest&) {
      return vorlane::test::TestReply{200, R"({"download_url":"https://dl.example.org/Vorlane1.1.7.zip"})"};
    });
    std::string list = R"({"status":"success","announcements":[)";
    for (int i = 1; i <= 200; ++i) {
      // Every tenth entry is an update, 20 of the 200; entry 10, for example, links to
      // Vorlane1.1.1.zip because 10 % 9 is 1. In the raw literals the backslashes reach the client
      // unchanged, so the reader meets real JSON escapes in each content field.
      list += R"({"announcement_id":)" + std::to_string(i) + R"(,"revision":2,"kind":")" + (i % 10 ? "notice" : "update") +
              R"(","update_url":"https://dl.example.org/Vorlane1.1.)" + std::to_string(i % 9) +
              R"(.zip","title":"Announcement )" + std::to_string(i) +
              R"(","content":"Some text with \"quotes\" and \u4e2d","font_size":13,"is_read":false,"last_read_time":"2024-01-01"})";
      if (i < 200) list += ",";
    }
    list += "]}";
    server.On("/api/announcement/active_list", [list](const vorlane::test::TestRequest&) { return vorlane::test::TestReply{200, list}; });
  }
  ~Fixture() {
    // The test network goes first, while the server and the authority still exist and before the
    // profile folder is deleted. The error_code overload reports a failed removal without throwing
    // out of the destructor.
    network.reset();
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
  }
  // Declaration order matters here: the authority issues the certificate, the server is given the
  // certificate's address, and the network uses the authority and the server's port. Members are
  // destroyed in reverse, so each outlives what was built from it.
  vorlane::test::TestCertificateAuthority authority;
  vorlane::test::TestCertificate certificate;
  vorlane::test::LoopbackServer server;
  std::unique_ptr<vorlane::test::ScopedTestNetwork> network;
  std::string profile;
};

Fixture& Shared() {
  // Built on the first call and kept until the process exits. The benchmarks call Shared() before
  // their loops, so the setup is not part of a timed iteration.
  static Fixture fixture;
  return fixture;
}

void BM_LoopbackGet10MiB(benchmark::State& state) {
  Shared();
  NetworkSettings settings;
  for (auto _ : state) {
    int status = 0;
    std::vector<unsigned char> body;
    std::wstring error;
    // The size is checked as well as the result, so a short body cannot pass as a fast download.
    if (!HttpGet(settings, L"https://dl.example.org/ten", 8000, status, body, error) || body.size() != (10u << 20))
      state.SkipWithError("GET failed");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_LoopbackGet10MiB)->Unit(benchmark::kMillisecond);

void BM_LoopbackPostWith1KiBReply(benchmark::State& state) {
  Shared();
  NetworkSettings settings;
  for (auto _ : state) {
    const NetRequestResult r = PingAiServer(settings);
    if (!r.ok) state.SkipWithError("POST failed");
  }
}
BENCHMARK(BM_LoopbackPostWith1KiBReply)->Unit(benchmark::kMillisecond);

void BM_CheckForUpdateNow(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    UpdateCheckResult result;
    // A check that succeeds but finds no update also fails the run, so the link in the canned
    // reply must keep counting as one.
    if (!CheckForUpdateNow(result) || !result.update_available) state.SkipWithError("check failed");
  }
}
BENCHMARK(BM_CheckForUpdateNow)->Unit(benchmark::kMillisecond);

void BM_AnnouncementList200(benchmark::State& state) {
  Shared();
  NetworkSettings settings;
  for (auto _ : state) {
    std::vector<AnnouncementInfo> list;
    if (!FetchAnnouncementList(settings, list).ok || list.size() != 200) state.SkipWithError("list failed");
  }
}
BENCHMARK(BM_AnnouncementList200)->Unit(benchmark::kMillisecond);

// Needs no server. The padding is 64 bytes short of 1 MiB and the rest of the text adds 47, so the
// reply is 1,048,559 bytes long.
void BM_JsonGetStringOn1MiBReply(benchmark::State& state) {
  // The key sits at the end: every lookup scans the whole reply.
  std::string reply = "{\"padding\":\"" + std::string((1u << 20) - 64, 'a') + "\",\"download_url\":\"https://x/y.zip\"}";
  std::string value;
  for (auto _ : state) {
    if (!JsonGetString(reply, "download_url", value)) state.SkipWithError("not found");
    benchmark::DoNotOptimize(value.data());
  }
}
BENCHMARK(BM_JsonGetStringOn1MiBReply)->Unit(benchmark::kMicrosecond);

void BM_NetworkSettingsLoadWithThreeBlobs(benchmark::State& state) {
  Shared();
  {
    // Writes the file that the loop reads. The inner block ends before the loop, which releases
    // this lock and discards this object.
    NetworkSettings settings;
    std::lock_guard<std::mutex> lock(settings.Mutex());
    settings.Load();
    settings.base_url = L"https://ai.example/v1";
    settings.model = L"model-name";
    settings.api_key = L"sk-0123456789abcdef0123456789abcdef";
    settings.Save();
  }
  for (auto _ : state) {
    // A new object each time, so the key tested below can only have come from Load and not from an
    // earlier iteration.
    NetworkSettings settings;
    std::lock_guard<std::mutex> lock(settings.Mutex());
    settings.Load();
    if (settings.api_key.empty()) state.SkipWithError("blob not read");
  }
}
BENCHMARK(BM_NetworkSettingsLoadWithThreeBlobs)->Unit(benchmark::kMillisecond);

void BM_SetAiApiSettings(benchmark::State& state) {
  Shared();
  NetworkSettings settings;
  // Makes every key differ from the one before, sk-1 and then sk-2, so no call repeats the values
  // already set.
  int i = 0;
  for (auto _ : state)
    settings.SetAiApiSettings({L"https://ai.example/v1", L"model", ON_wString(L"sk-") + std::to_wstring(++i).c_str()});
}
BENCHMARK(BM_SetAiApiSettings)->Unit(benchmark::kMillisecond);

// The load starts its announcement fetch and goes on: timed is the start
// alone while the server holds the request (released, and the fetch
// stopped, between iterations). A figure near thread creation's cost says
// the server's stall does not reach the load.
void BM_LoadFetchStartWithStalledServer(benchmark::State& state) {
  // Shared by the server's handler and the benchmark loop; the mutex guards both open and held,
  // and changed signals a change to either.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int held = 0;  // requests the server held back
  };
  // Shared ownership, because the handler stays registered on the static server after this
  // function has returned.
  auto gate = std::make_shared<Gate>();
  Shared().server.On("/api/announcement/active", [gate](const vorlane::test::TestRequest&) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // Adds 1 only when the gate is closed on arrival; a request that finds it open passes straight
    // through uncounted.
    gate->held += !gate->open;
    gate->changed.notify_all();
    gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
    return vorlane::test::TestReply{200, R"({"status":"success","has_announcement":false})"};
  });
  int held = 0;
  for (auto _ : state) {
    LoadTimeAnnouncement road;
    if (!road.Start()) state.SkipWithError("not started");
    state.PauseTiming();
    {
      // The request reached the server and is held there; then it goes.
      std::unique_lock<std::mutex> lock(gate->mutex);
      const int before = held;
      // Waits for one more held request than last time: with held at 2, until the count is 3. The
      // predicate also covers a request that arrived before this lock was taken. After 10 seconds
      // the loop goes on regardless.
      gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->held > before; });
      held = gate->held;
      gate->open = true;
    }
    gate->changed.notify_all();
    // Stop comes between opening and closing the gate. If the gate closed first, a handler that
    // had not yet rechecked it would go on waiting, up to its 10-second limit.
    road.Stop(std::chrono::milliseconds(10000));
    {
      std::lock_guard<std::mutex> lock(gate->mutex);
      gate->open = false;
    }
    state.ResumeTiming();
  }
  std::lock_guard<std::mutex> lock(gate->mutex);
  // Equals the iteration count when each start led to one held request.
  state.counters["held"] = gate->held;
}
BENCHMARK(BM_LoadFetchStartWithStalledServer)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
