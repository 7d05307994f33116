#pragma once
// The running AI requests of one page: each on a thread of its own, with its
// worker process, until its result is handed to the page. The page claims a
// posted result by its address; closing the panel cancels what runs (the
// worker process is killed, its result dropped); destroying the owner kills
// every worker, joins every thread and frees results that were posted but
// never claimed, so no thread or record outlives the page.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "speedcurve/AiExchange.h"
#include "speedcurve/AiWorkerRunner.h"

// Hands a result to the page (the panel posts it to the window); true when it
// was handed on, false when the window is gone or the post failed.
using AiResultDelivery = std::function<bool(HWND pageWindow, AiWorkerResult* result)>;

// The body of one request, on the calling thread: finds the script, writes
// the request, runs the worker and reads its reply into a result (never
// null). `control` (optional) lets another thread stop the worker.
std::unique_ptr<AiWorkerResult> RunAiJob(AiRequestKind kind, const AiRequestJob& job,
                                         AiProcessControl* control = nullptr);
// The thread bodies: run the job and deliver the result; a result that is not
// handed on is freed here.
void RunGenerateJob(AiRequestJob job, const AiResultDelivery& deliver);
void RunRevisionJob(AiRequestJob job, const AiResultDelivery& deliver);

class AiWorkerJobs {
 public:
  AiWorkerJobs() = default;
  AiWorkerJobs(const AiWorkerJobs&) = delete;
  AiWorkerJobs& operator=(const AiWorkerJobs&) = delete;
  ~AiWorkerJobs() { StopAll(); }

  // Starts the request on a new thread; returns at once.
  void Start(AiRequestKind kind, AiRequestJob job, AiResultDelivery deliver);
  // The record this owner's thread posted at `posted`, now the caller's; null
  // for any other pointer (null, stray or already claimed).
  std::unique_ptr<AiWorkerResult> Claim(AiWorkerResult* posted);
  // Kills every running worker; their results are dropped, not delivered.
  void CancelAll();
  // CancelAll, then joins every thread and frees unclaimed results.
  void StopAll();
  // Requests whose threads have not finished.
  int RunningCount() const;

 private:
  struct Entry;
  void Reap();  // joins finished threads

  mutable std::mutex m_mutex;
  std::list<std::shared_ptr<Entry>> m_entries;
};
