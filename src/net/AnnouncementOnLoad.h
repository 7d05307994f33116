#pragma once
// The announcement fetched once per process when the plug-in loads: a worker
// asks the server for the active announcement, and the first idle pass after
// the answer arrived deals with it once: shows it over the host's main window
// and, when the user confirmed it, sends the read receipt. A failed fetch, an
// empty answer or an announcement already read shows nothing, and this road
// stays silent for the rest of the process. Nothing here waits for the
// server: the load returns as soon as the worker is started.
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/RequestWorker.h"

// The worker's body: the active announcement with its picture, whatever the
// outcome (a failure is stored as such).
void FetchAnnouncementOnLoad(AnnouncementFetchPayload& payload);

// The road's state: not started, started (worker running), ready (answer
// stored), handled (final). The process has one (below); tests make their own.
class LoadTimeAnnouncement {
 public:
  LoadTimeAnnouncement() = default;
  LoadTimeAnnouncement(const LoadTimeAnnouncement&) = delete;
  LoadTimeAnnouncement& operator=(const LoadTimeAnnouncement&) = delete;

  // Starts the fetch on its worker once; false (nothing started) for every
  // later call.
  bool Start();
  // The idle step, UI thread: nothing unless an answer is ready and none was
  // dealt with yet. The answer is taken before the dialog opens, so an idle
  // pass inside the dialog's own message loop finds nothing to do.
  void ShowPending();
  // Unload: the running fetch drops its answer; waits up to `wait` for it.
  // An answer stored and not yet shown is freed.
  void Stop(std::chrono::milliseconds wait);

  bool Ready() const { return m_ready.load(); }
  bool Handled() const { return m_handled.load(); }

 private:
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_handled{false};
  std::mutex m_mutex;
  AnnouncementFetchPayload* m_delivered = nullptr;  // claimed from the worker by the idle step
  RequestWorker<AnnouncementFetchPayload> m_worker;
};

// The process's road: started by the plug-in's load, shown by its idle
// watcher, stopped (bounded) by its unload.
bool StartAnnouncementFetchOnLoad();
void ShowPendingAnnouncement();
void StopAnnouncementFetchOnLoad();
