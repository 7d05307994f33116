// The host API: documents, document events, idle passes and waiting on the clock.
#include "rh_hostapi.h"

#include <algorithm>
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_internal.h"
#include "win_api.h"

namespace vorlane::host {

using detail::ForEachWatcher;

// ---- documents ----

void SetActiveDocument(CRhinoDoc* doc) { RhinoApp().SetActiveDoc(doc); }

CRhinoDoc* ActiveDocument() { return RhinoApp().ActiveDoc(); }

std::vector<CRhinoDoc*> LiveDocuments() { return detail::LiveDocs(); }

void RaiseNewDocument(CRhinoDoc& doc) {
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnNewDocument(doc); });
}

void RaiseBeginOpenDocument(CRhinoDoc& doc, const wchar_t* filename, bool bMerge, bool bReference) {
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnBeginOpenDocument(doc, filename, bMerge, bReference); });
}

void RaiseEndOpenDocument(CRhinoDoc& doc, const wchar_t* filename, bool bMerge, bool bReference) {
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnEndOpenDocument(doc, filename, bMerge, bReference); });
}

void RaiseBeginSaveDocument(CRhinoDoc& doc, const wchar_t* filename, bool bExportSelected) {
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnBeginSaveDocument(doc, filename, bExportSelected); });
}

void RaiseEndSaveDocument(CRhinoDoc& doc, const wchar_t* filename, bool bExportSelected) {
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnEndSaveDocument(doc, filename, bExportSelected); });
}

// ---- idle and the clock ----

namespace {

// While timers and idle handlers run, the running command's undo record (the
// host's Wait runs inside a command) is set aside: their changes happen
// between commands on the real host, so they are not part of the command's undo.
class OpenRecordsAside {
 public:
  OpenRecordsAside() {
    for (CRhinoDoc* doc : detail::LiveDocs()) m_saved.emplace_back(doc, CRhinoDocImpl::TakeOpenRecord(*doc));
  }
  ~OpenRecordsAside() {
    for (auto& [doc, record] : m_saved)
      if (detail::IsLiveDoc(doc)) CRhinoDocImpl::RestoreOpenRecord(*doc, std::move(record));
  }
  OpenRecordsAside(const OpenRecordsAside&) = delete;
  OpenRecordsAside& operator=(const OpenRecordsAside&) = delete;

 private:
  std::vector<std::pair<CRhinoDoc*, std::unique_ptr<CRhinoUndoRecord>>> m_saved;
};

}  // namespace

unsigned int RunIdlePass() {
  OpenRecordsAside aside;
  vorlane::win::RunDueTimers();
  // Posted messages, window timers and paints, before the idle event as on Windows.
  vorlane::win::RunMessagePump();
  CRhinoApp::State& state = RhinoApp().Internal();
  CRhinoIsIdle::CParameter p;
  p.m_idle_count = ++state.idleCount;
  detail::ForEachWatcherEx<CRhinoIsIdle>([&](CRhinoIsIdle& w) { w.Notify(p); });
  // Inputs changed outside commands (by timers or plug-ins) reach the objects built from them.
  for (CRhinoDoc* doc : std::vector<CRhinoDoc*>(detail::LiveDocs()))
    if (detail::IsLiveDoc(doc) && doc->HistoryManager().HistoryUpdateEnabled()) doc->HistoryManager().UpdateDescendants();
  // Object versions that nothing needs any more; no caller holds them across an idle pass.
  for (CRhinoDoc* doc : detail::LiveDocs()) CRhinoDocImpl::FlushGraveyard(*doc);
  return p.m_idle_count;
}

unsigned int IdleCount() { return RhinoApp().Internal().idleCount; }

void Wait(unsigned int ms) {
  if (ms == 0) {
    RunIdlePass();
    return;
  }
  OpenRecordsAside aside;
  const std::int64_t end = vorlane::win::HostClock::Now() + (std::int64_t)ms;
  for (;;) {
    const std::int64_t now = vorlane::win::HostClock::Now();
    if (now >= end) break;
    // Work running beside the clock (a network request) gets real time to
    // finish: the clock never runs ahead of it by more than a step.
    vorlane::win::WaitForBackgroundWork(std::min<std::int64_t>(kWaitStepMs, end - now));
    vorlane::win::HostClock::Advance(std::min<std::int64_t>(kWaitStepMs, end - now));
    RunIdlePass();
  }
}

void WaitForWork(unsigned int ms) {
  OpenRecordsAside aside;
  const std::int64_t end = vorlane::win::HostClock::Now() + (std::int64_t)ms;
  for (;;) {
    const std::int64_t step = std::min<std::int64_t>(kWaitStepMs, end - vorlane::win::HostClock::Now());
    const bool none = vorlane::win::WaitForBackgroundWork(std::max<std::int64_t>(step, 0));
    if (step > 0) vorlane::win::HostClock::Advance(step);
    RunIdlePass();
    if (none || step <= 0) return;
  }
}

}  // namespace vorlane::host
