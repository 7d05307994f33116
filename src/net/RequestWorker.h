#pragma once
// One background request at a time on a thread its owner can stop. The work
// fills a heap record on the worker thread; the delivery hands the record on
// (for a panel: posts it to the window) and, when it succeeds, ownership
// passes with it. The receiver claims the record by the pointer it got; a
// pointer the worker did not deliver is refused, so a stray message never
// frees anything. A record that was delivered but never claimed (the window
// went away with the message queued) is freed when the worker stops. The
// worker thread touches nothing of the owner but the shared state below;
// its work may read the plug-in's settings and texts, so a request that
// outlives its owner is kept (AbandonRequestThread) and joined when the
// plug-in unloads, before any of those go.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "win_clock.h"

// Keeps the thread of a request whose owner went away before it ended; its
// shared state keeps it from delivering anything.
void AbandonRequestThread(std::thread thread);
// Joins every kept thread (waiting for each request to end: each is bounded
// by its own time-outs). The plug-in calls it at unload, before its settings,
// its network hooks and its language tables go. Returns how many it joined.
int JoinAbandonedRequestThreads();

template <class Record>
class RequestWorker {
 public:
  using Work = std::function<void(Record&)>;
  // True when the record was handed on; it then belongs to the receiver.
  using Deliver = std::function<bool(Record*)>;

  RequestWorker() = default;
  RequestWorker(const RequestWorker&) = delete;
  RequestWorker& operator=(const RequestWorker&) = delete;
  ~RequestWorker() { Stop(std::chrono::milliseconds(kStopWaitMs)); }

  // How long the owner's destruction waits for a running request.
  static constexpr int kStopWaitMs = 2000;

  // Starts the work on a new thread; false (nothing started) while an
  // earlier request has not finished.
  bool Start(Work work, Deliver deliver) {
    if (m_thread.joinable()) {
      if (!Finished()) return false;
      m_thread.join();
    }
    m_state = std::make_shared<State>();
    // Counted from here, not from the thread's first step: a deterministic
    // host that waits right after the start must already see the work.
    auto running = std::make_unique<vorlane::win::BackgroundWorkScope>();
    m_thread = std::thread(&RequestWorker::Run, m_state, std::move(work), std::move(deliver), std::move(running));
    return true;
  }

  // The record that this worker delivered at `posted`, now owned by the
  // caller; null for any other pointer or a second claim.
  std::unique_ptr<Record> Claim(Record* posted) {
    if (!posted || !m_state) return nullptr;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->inFlight != posted) return nullptr;
    m_state->inFlight = nullptr;
    return std::unique_ptr<Record>(posted);
  }

  // The last request ran to its end (delivered or not).
  bool Finished() const {
    if (!m_state) return true;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->finished;
  }
  // The last request ended without handing its record on.
  bool DeliveryFailed() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->finished && !m_state->delivered;
  }
  // A delivered record still waits to be claimed.
  bool HasUnclaimed() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->inFlight != nullptr;
  }

  // Tells the running request to drop its result, waits up to `wait` for it
  // to end (joining it) and otherwise hands its thread to the unload's join:
  // it then holds nothing of the owner. Frees a delivered record nobody
  // claimed.
  void Stop(std::chrono::milliseconds wait) {
    if (!m_state) return;
    std::shared_ptr<State> state = m_state;
    bool finished = false;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->cancelled = true;
      finished = state->changed.wait_for(lock, wait, [&] { return state->finished; });
      delete state->inFlight;
      state->inFlight = nullptr;
    }
    if (m_thread.joinable()) {
      if (finished)
        m_thread.join();
      else
        AbandonRequestThread(std::move(m_thread));
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool finished = false;
    bool delivered = false;
    Record* inFlight = nullptr;  // delivered, not yet claimed
  };

  // `running` lasts until the record is handed on: a deterministic host lets
  // the request finish and its reply arrive before its clock moves on.
  static void Run(std::shared_ptr<State> state, Work work, Deliver deliver,
                  std::unique_ptr<vorlane::win::BackgroundWorkScope> running) {
    auto record = std::make_unique<Record>();
    try {
      work(*record);
    } catch (...) {
      // A failed request delivers what it has: the record says it failed.
    }
    bool armed = false;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      armed = !state->cancelled;
      if (armed) state->inFlight = record.get();
    }
    bool handedOn = false;
    if (armed) {
      try {
        handedOn = deliver && deliver(record.get());
      } catch (...) {
        handedOn = false;
      }
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    if (handedOn) {
      record.release();  // the receiver claims it, or Stop frees it
    } else if (state->inFlight == record.get()) {
      state->inFlight = nullptr;  // never handed on: freed here
    } else if (armed) {
      record.release();  // Stop freed it while the delivery ran
    }
    record.reset();  // before `finished`: whoever waits for the end finds it freed
    state->delivered = handedOn;
    state->finished = true;
    state->changed.notify_all();
    running.reset();
  }

  std::shared_ptr<State> m_state;
  std::thread m_thread;
};
