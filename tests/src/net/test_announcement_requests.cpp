// The address rule of every request, and the worker that hands a request's
// record on.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/RequestWorker.h"

// Checks which service addresses are accepted, then drives a RequestWorker through delivery,
// cancellation, refused delivery and abandonment. In the worker tests a work callback gets a
// CountedRecord to fill, a delivery callback gets its raw pointer, and Claim turns that pointer
// back into ownership. The live count is shared by those tests and has to be back at zero when
// each one ends. Results are read only after Finished, Stop or the join of kept threads says the
// worker is done with them.
TEST(AnnouncementAddressRule, HttpsAnywhereHttpOnlyToLoopback) {
  struct Row {
    const wchar_t* url;
    bool allowed;
  } rows[] = {
      {L"https://example.org/api/announcements", true},
      {L"HTTPS://Example.org", true},
      {L"https://example.org:8443/x?y#z", true},
      {L"http://localhost:8080/api", true},
      {L"http://LOCALHOST/", true},
      {L"http://127.0.0.1/api", true},
      {L"http://127.255.3.9:81", true},
      {L"http://[::1]:5000/api", true},
      {L"http://example.org/api", false},
      {L"http://10.0.0.1/api", false},
      {L"http://128.0.0.1/", false},
      {L"http://127.0.0.1.example.org/", false},
      {L"http://localhost.example.org/", false},
      {L"http://127.0.0/", false},
      {L"http://127.0.0.1@example.org/", false},
      {L"https://user@example.org/", false},
      {L"http://[::2]/", false},
      {L"ftp://example.org/", false},
      {L"file:///etc/passwd", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"https://exa mple.org/", false},
      {L"javascript:alert(1)", false},
      {L"", false},
      {nullptr, false},
  };
  for (const Row& row : rows) {
    // The null row needs printable text for a failure message; the rule itself still gets the raw
    // null.
    const ON_String shown(row.url ? row.url : L"(null)");
    EXPECT_EQ(IsAllowedServiceUrl(row.url), row.allowed) << shown.Array();
  }
}

namespace {

// Counts live records, so a leak or a double free shows.
struct CountedRecord {
  // Atomic because a record may be made or freed on a worker's thread while the test reads the
  // count.
  static std::atomic<int> live;
  // Only this constructor counts up. A copied record would count down without having counted up,
  // so records travel by pointer or reference.
  CountedRecord() { ++live; }
  ~CountedRecord() { --live; }
  int value = 0;
};
std::atomic<int> CountedRecord::live{0};

// A receiver standing in for a window's message queue.
struct Mailbox {
  std::mutex mutex;
  std::vector<CountedRecord*> posted;
  // The pointer is only noted, not owned: true reports the record as delivered, and the worker
  // keeps it until Claim or Stop. The lock is there because the call comes from the worker's side.
  bool Post(CountedRecord* record) {
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(record);
    return true;
  }
};

class RequestWorkerTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so workers declared in it are already destroyed when
  // the count is read.
  void TearDown() override { EXPECT_EQ(CountedRecord::live.load(), 0); }
};

}  // namespace

TEST_F(RequestWorkerTest, DeliveredRecordIsClaimedOnceAndStrayPointersAreRefused) {
  Mailbox box;
  {
    RequestWorker<CountedRecord> worker;
    ASSERT_TRUE(worker.Start([](CountedRecord& r) { r.value = 42; }, [&](CountedRecord* r) { return box.Post(r); }));
    while (!worker.Finished()) std::this_thread::yield();
    // The vector is read without its mutex: the loop above has seen Finished, and no further post
    // is expected.
    ASSERT_EQ(box.posted.size(), 1u);
    EXPECT_TRUE(worker.HasUnclaimed());
    worker.Stop(std::chrono::milliseconds(5000));
    // Stop freed the unclaimed record: the receiver that comes late gets nothing.
    EXPECT_EQ(CountedRecord::live.load(), 0);
    // The pointer dangles by now, so Claim may compare its value with what it holds but must not
    // read through it.
    EXPECT_EQ(worker.Claim(box.posted[0]), nullptr);
  }
  {
    RequestWorker<CountedRecord> worker;
    std::promise<void> delivered;
    ASSERT_TRUE(worker.Start([](CountedRecord& r) { r.value = 5; }, [&](CountedRecord* r) {
      box.Post(r);
      delivered.set_value();
      return true;
    }));
    // The promise shows that the callback ran, the loop after it that the worker has finished too;
    // the claims below need both.
    delivered.get_future().wait();
    while (!worker.Finished()) std::this_thread::yield();
    // A live record that the worker did not make: Claim refuses it and it stays with its own
    // unique_ptr.
    auto stray = std::make_unique<CountedRecord>();
    EXPECT_EQ(worker.Claim(stray.get()), nullptr);
    EXPECT_EQ(worker.Claim(nullptr), nullptr);
    std::unique_ptr<CountedRecord> mine = worker.Claim(box.posted.back());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->value, 5);
    // The same address a second time gives null, because the first claim moved ownership to the
    // caller.
    EXPECT_EQ(worker.Claim(box.posted.back()), nullptr);
    EXPECT_FALSE(worker.DeliveryFailed());
  }
}

TEST_F(RequestWorkerTest, StopBeforeTheWorkEndsDeliversNothing) {
  std::promise<void> release;
  // The gate keeps the work callback busy, so Stop is called while the request is still running.
  std::shared_future<void> gate = release.get_future().share();
  int deliveries = 0;
  {
    RequestWorker<CountedRecord> worker;
    ASSERT_TRUE(worker.Start([gate](CountedRecord&) { gate.wait(); }, [&](CountedRecord*) { return ++deliveries > 0; }));
    // Opens the gate after 20 ms, well inside the 5000 ms that Stop may wait, so Stop sees the
    // work end instead of giving up.
    std::thread opener([&release] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
    worker.Stop(std::chrono::milliseconds(5000));  // cancelled, then joined once the work ends
    opener.join();
    EXPECT_TRUE(worker.Finished());
  }
  EXPECT_EQ(deliveries, 0);
}

TEST_F(RequestWorkerTest, FailedDeliveryFreesTheRecordAndSaysSo) {
  RequestWorker<CountedRecord> worker;
  ASSERT_TRUE(worker.Start([](CountedRecord&) {}, [](CountedRecord*) { return false; }));
  while (!worker.Finished()) std::this_thread::yield();
  // A delivery that returns false means nobody took the pointer, so the worker frees the record
  // itself and nothing is left to claim.
  EXPECT_TRUE(worker.DeliveryFailed());
  EXPECT_FALSE(worker.HasUnclaimed());
  EXPECT_EQ(CountedRecord::live.load(), 0);
  // A finished worker takes the next request.
  EXPECT_TRUE(worker.Start([](CountedRecord&) {}, [](CountedRecord*) { return false; }));
}

TEST_F(RequestWorkerTest, OneRequestAtATimeAndStopDoesNotWaitForever) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Declared outside the worker's scope because the delivery callback refers to it and the
  // request's thread can outlive the worker.
  std::atomic<bool> deliveredAfterStop{false};
  {
    RequestWorker<CountedRecord> worker;
    ASSERT_TRUE(worker.Start([gate](CountedRecord&) { gate.wait(); }, [&](CountedRecord*) {
      deliveredAfterStop = true;
      return true;
    }));
    EXPECT_FALSE(worker.Start([](CountedRecord&) {}, nullptr));
    EXPECT_FALSE(worker.Finished());
    const auto before = std::chrono::steady_clock::now();
    // The gate is still shut, so the 50 ms run out and Stop gives up. The two-second bound leaves
    // room for a slow machine.
    worker.Stop(std::chrono::milliseconds(50));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  }
  // The kept request ends once released, drops its record and delivers
  // nothing; the unload's join waits for it.
  release.set_value();
  // One kept thread is joined and counted; the second call below finds none and returns 0. The
  // gate must be opened first, or this join would wait for work that cannot end.
  EXPECT_EQ(JoinAbandonedRequestThreads(), 1);
  EXPECT_EQ(CountedRecord::live.load(), 0);
  EXPECT_FALSE(deliveredAfterStop.load());
  EXPECT_EQ(JoinAbandonedRequestThreads(), 0);
}
