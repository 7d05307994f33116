#include "speedcurve/AiWorkerJobs.h"

#include <algorithm>

#include "common/Localization.h"
#include "win_clock.h"

namespace {

std::wstring JobText(const char* key, const wchar_t* english) { return std::wstring(Tr(key, english).Array()); }

// The request holds the API key: its bytes are overwritten before they are
// given back to the allocator.
void WipeRequest(std::string& request) {
  volatile char* bytes = request.data();
  for (std::size_t i = 0; i < request.size(); ++i) bytes[i] = 0;
  request.clear();
}

// Runs the job and hands its result on; a result not handed on is freed here.
void DeliverAiJob(AiRequestKind kind, const AiRequestJob& job, const AiResultDelivery& deliver) {
  std::unique_ptr<AiWorkerResult> result = RunAiJob(kind, job);
  if (job.pageWindow && deliver && deliver(job.pageWindow, result.get())) result.release();
}

}  // namespace

std::unique_ptr<AiWorkerResult> RunAiJob(AiRequestKind kind, const AiRequestJob& job, AiProcessControl* control) {
  auto result = std::make_unique<AiWorkerResult>();
  result->requestId = job.requestId;
  const std::wstring script = FindAiWorkerScript(GetPluginModuleFolder());
  const bool generate = kind == AiRequestKind::Generate;
  std::string request = BuildAiRequestJson(
      job.serverUrl, job.userName, job.deviceId, job.useOnline, job.useServerProxy, job.endpoint, job.prompt,
      generate ? std::wstring() : job.revisionText, generate ? std::wstring() : job.assistantText, job.durationSeconds,
      job.curveSamples, job.curveSamples, AiVariantsAskedFor(kind), job.chatTurns, job.statusPath);
  std::string reply;
  std::wstring error;
  const bool ran = RunLocalAiWorker(script, request, AiTimeLimitMs(kind), reply, &error, control);
  WipeRequest(request);
  if (!ran) {
    result->error =
        error.empty() ? JobText("speedcurve.ai.local.err.exec_failed", L"Local AI execution failed") : error;
    return result;
  }
  std::vector<AiReplyVariant> variants;
  if (ParseAiWorkerReply(reply, variants, error)) {
    result->ok = true;
    result->variants = std::move(variants);
  } else {
    result->error = error.empty() ? JobText("speedcurve.ai.err.parse_failed", L"Parse failed") : error;
  }
  return result;
}

void RunGenerateJob(AiRequestJob job, const AiResultDelivery& deliver) {
  DeliverAiJob(AiRequestKind::Generate, job, deliver);
}

void RunRevisionJob(AiRequestJob job, const AiResultDelivery& deliver) {
  DeliverAiJob(AiRequestKind::Revision, job, deliver);
}

// One request: its thread, the handle on its worker process, and the result
// it posted until the page claims it.
struct AiWorkerJobs::Entry {
  std::thread thread;
  AiProcessControl control;
  bool finished = false;               // guarded by the owner's mutex
  bool cancelled = false;              // the result is dropped
  AiWorkerResult* inFlight = nullptr;  // posted, not yet claimed
};

void AiWorkerJobs::Start(AiRequestKind kind, AiRequestJob job, AiResultDelivery deliver) {
  Reap();
  auto entry = std::make_shared<Entry>();
  // Counted from here: a deterministic host that waits right after the start
  // lets the request finish before its clock moves on.
  auto running = std::make_shared<vorlane::win::BackgroundWorkScope>();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.push_back(entry);
  // The thread holds the entry by a plain pointer: the entry stays in the
  // list until the thread is joined.
  Entry* self = entry.get();
  entry->thread = std::thread(
      [this, self, kind, job = std::move(job), deliver = std::move(deliver), running = std::move(running)]() mutable {
        std::unique_ptr<AiWorkerResult> result = RunAiJob(kind, job, &self->control);
        bool armed = false;
        {
          std::lock_guard<std::mutex> guard(m_mutex);
          armed = !self->cancelled && job.pageWindow && deliver;
          if (armed) self->inFlight = result.get();
        }
        const bool handedOn = armed && deliver(job.pageWindow, result.get());
        {
          std::lock_guard<std::mutex> guard(m_mutex);
          if (handedOn)
            result.release();  // the page claims it, or StopAll frees it
          else if (self->inFlight == result.get())
            self->inFlight = nullptr;
          self->finished = true;
        }
        result.reset();
        running.reset();
      });
}

std::unique_ptr<AiWorkerResult> AiWorkerJobs::Claim(AiWorkerResult* posted) {
  if (!posted) return nullptr;
  std::unique_ptr<AiWorkerResult> claimed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<Entry>& entry : m_entries) {
      if (entry->inFlight == posted) {
        entry->inFlight = nullptr;
        claimed.reset(posted);
        break;
      }
    }
  }
  Reap();
  return claimed;
}

void AiWorkerJobs::CancelAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::shared_ptr<Entry>& entry : m_entries) {
    entry->cancelled = true;
    entry->control.Cancel();
  }
}

void AiWorkerJobs::StopAll() {
  CancelAll();
  std::list<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    entries = m_entries;
  }
  for (const std::shared_ptr<Entry>& entry : entries)
    if (entry->thread.joinable()) entry->thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::shared_ptr<Entry>& entry : m_entries) {
    delete entry->inFlight;  // posted to a page that is gone
    entry->inFlight = nullptr;
  }
  m_entries.clear();
}

int AiWorkerJobs::RunningCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(
      std::count_if(m_entries.begin(), m_entries.end(), [](const std::shared_ptr<Entry>& e) { return !e->finished; }));
}

void AiWorkerJobs::Reap() {
  std::list<std::shared_ptr<Entry>> done;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if ((*it)->finished && !(*it)->inFlight) {
        done.push_back(*it);
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const std::shared_ptr<Entry>& entry : done)
    if (entry->thread.joinable()) entry->thread.join();
}
