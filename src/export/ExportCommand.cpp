// The export's spine: the phases in their order, the hand-off to the writer's
// worker and the wait for it, the messages, and the scoped restores.
#include "export/ExportCommand.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "animation/AnimationManager.h"
#include "common/Localization.h"
#include "evaluation/AsFoundGiveBack.h"
#include "export/ExportLimits.h"
#include "export/ExportPhaseTimer.h"
#include "export/ExportPreparation.h"
#include "export/ExportProgressSink.h"
#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleTimeline.h"
#include "export/ExportSamplingPass.h"
#include "export/ExportSession.h"
#include "export/ExportSwitches.h"
#include "export/AbcExporter.h"
#include "export/AbcSampleRecords.h"
#include "export/AbcSceneRecord.h"
#include "mechanisms/JXConstraints.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "xyz/BasePointInterop.h"

namespace {

std::atomic<bool> g_exportRunning{false};

// Holds the one-export-at-a-time flag for one run.
class ExportRunFlag {
 public:
  ExportRunFlag() : acquired(!g_exportRunning.exchange(true)) {}
  ~ExportRunFlag() {
    if (acquired) g_exportRunning.store(false);
  }
  ExportRunFlag(const ExportRunFlag&) = delete;
  ExportRunFlag& operator=(const ExportRunFlag&) = delete;
  bool Acquired() const { return acquired; }

 private:
  bool acquired;
};

void CmdPrintKey(const char* key, const wchar_t* english) { RhinoApp().Print(L"%ls", Tr(key, english).Array()); }

void CmdMark(PhaseTimer& timer, const char* key, const wchar_t* english) { timer.Mark(Tr(key, english).Array()); }

// Closes a phase: its timer line, and a chance for the UI's messages
// (throttled by the display) between phases that do not report themselves.
void CmdPhaseDone(PhaseTimer& timer, ExportProgressSink* progress, const char* key, const wchar_t* english) {
  CmdMark(timer, key, english);
  if (progress) progress->PumpMessages(false);
}

// Writes the archive on one worker while this thread keeps its messages
// flowing: a real-time wait of at most 50 ms between pumps (the host clock
// may stand still), ended at once when the worker signals.
bool CmdWriteOnWorker(const ON_wString& path, const AbcExportBake& bake, const AbcSceneRecord& scene,
                      ExportProgressSink* progress) {
  bool result = false;
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable signal;
  std::thread worker([&] {
    result = ExportAbcFile(path.Array(), &bake, scene);
    {
      std::lock_guard<std::mutex> lock(mutex);
      done.store(true, std::memory_order_release);
    }
    signal.notify_one();
  });
  while (!done.load(std::memory_order_acquire)) {
    if (progress) progress->PumpMessages(true);
    std::unique_lock<std::mutex> lock(mutex);
    signal.wait_for(lock, std::chrono::milliseconds(50), [&] { return done.load(std::memory_order_acquire); });
  }
  if (worker.joinable()) worker.join();
  return result;
}

}  // namespace

bool IsAbcExportRunning() { return g_exportRunning.load(); }

AbcExportOutcome RunAbcExport(const AbcExportRequest& request) {
  ExportRunFlag runFlag;
  if (!runFlag.Acquired()) return AbcExportOutcome::Busy;
  AnimationManager* manager = request.manager;
  CRhinoDoc* doc = request.document;
  if (!manager || !doc) return AbcExportOutcome::Failed;

  // ---- set-up: the selection, the user's changes, switches, timer, GD1 restore guard, frame cache, export state ----
  // The selection comes back after everything else, once the proxies that
  // stood in at the click stand in again.
  const SelectionKeptScope selection(doc);
  // The scene and the standing record as the click found them go back last,
  // after every restore below: an export is a read.
  const AsFoundGiveBackScope givenBack(manager, doc);
  const bool debug = DiagOn(Diag::AbcExport);
  const bool groupDebug = DiagOn(Diag::AbcGroup);
  PhaseTimer timer(debug);
  GD1SnapshotStore gd1Snapshot;
  const bool gd1RestoreDebug = DiagOn(Diag::AbcGD1Restore);
  GD1RestoreGuard gd1Guard(doc, gd1Snapshot, gd1RestoreDebug);
  XYZFrameBatchCache frameCache;
  const FrameCacheWriteBack frameWriteBack(manager, doc, frameCache);
  BasePointInterop::BatchCacheScope frameCacheScope(frameCache);
  ExportStateScope stateScope(manager);
  CmdMark(timer, "ui.export.phase.prepare_state", L"Prepare export state");

  ExportSession session;
  session.context = ExportCollectionContext{manager, doc, debug, selection.Picked()};
  session.groupDebug = groupDebug;
  session.viewPreview = DiagOn(Diag::AbcViewPreview);
  session.keyframeOnlySwitch = DiagOn(Diag::AbcKeyframeOnly);
  session.gd1FlipDebug = DiagOn(Diag::AbcGD1Flip);
  session.callTime = stateScope.SavedTime();
  session.callPose = CallPoseCapture(manager, *doc, session.callTime);
  CmdMark(timer, "ui.export.phase.capture_call_pose", L"Capture call pose");

  BZ1PreviewModeScope bz1PreviewScope(manager, debug);
  LiveDeformPreviewScope liveDeformScope(manager, doc);
  CmdMark(timer, "ui.export.phase.prepare_preview_cache", L"Prepare preview cache");

  std::unique_ptr<ExportProgressSink> progress = request.openProgress ? request.openProgress() : nullptr;
  session.progress = progress.get();
  manager->ResetObjectsToRest();
  // An animated mechanism's first sample is solved for its time like every
  // other sample, not left as the user arranged it at rest.
  JXConstraints::RequestSolveIfAnimated(*doc);
  CmdPhaseDone(timer, session.progress, "ui.export.phase.reset_objects", L"Reset objects");

  // ---- objects ----
  ResetSceneForExport(*manager);
  if (!CollectExportCandidates(session.context, session.collection)) return AbcExportOutcome::NothingToExport;
  CmdPhaseDone(timer, session.progress, "ui.export.phase.collect_objects", L"Collect export objects");

  // ---- sample timeline ----
  if (gd1RestoreDebug) TakeGD1PreExportSnapshot(session.collection, session.callTime, gd1Snapshot);
  ClassifyExportCandidates(session.context, session.collection);
  AbcExportBake bake;
  session.bake = &bake;
  SampleTimeline timeline;
  ON_wString refusal;
  if (!BuildSampleTimeline(session, timeline, refusal)) {
    RhinoApp().Print(L"%ls", refusal.Array());
    return AbcExportOutcome::Refused;
  }
  CmdPhaseDone(timer, session.progress, "ui.export.phase.build_sample_timeline", L"Build sampling timeline");

  // ---- start pose ----
  session.bz1Drivers = FindBZ1GroupDrivers(session.context, session.collection);
  session.bz1BaselinePivots = ComputeBZ1GroupBaselines(session.context, session.collection, session.bz1Drivers,
                                                       session.callPose, session.callTime);
  SeekToStartPose(session.context, timeline.start);
  CmdPhaseDone(timer, session.progress, "ui.export.phase.seek_start_pose", L"Seek to start pose");

  // ---- reference meshes ----
  std::vector<RecordWorkState> work;
  BuildReferenceMeshes(session, timeline.documentTimes.size(), work);
  CmdPhaseDone(timer, session.progress, "ui.export.phase.capture_reference_mesh", L"Capture reference mesh");
  if (bake.objects.Count() == 0) {
    CmdPrintKey("err.export.nothing_to_export", L"[ABC Export] Nothing to export.\n");
    return AbcExportOutcome::NothingToExport;
  }

  // ---- sampling ----
  // Bounded before anything is sampled: the meshes the samples may store.
  if (!CheckExportSampleVertices(timeline.documentTimes.size(), PossibleSampleVertices(bake, work, manager, doc),
                                 refusal)) {
    RhinoApp().Print(L"%ls", refusal.Array());
    return AbcExportOutcome::Refused;
  }
  // The pass lets the document destroy the object versions its seeks
  // replace: the candidates' pointers are not read again and go now.
  for (ExportCandidate& candidate : session.collection.candidates) candidate.object = nullptr;
  ExportProgressSink* sink = session.progress;
  const auto showTime = [sink](double t) {
    if (sink) sink->ShowSampleTime(t);
  };
  if (!RunSamplingPass(session, timeline, work, showTime, refusal)) {
    RhinoApp().Print(L"%ls", refusal.Array());
    return AbcExportOutcome::Refused;
  }
  CmdPhaseDone(timer, session.progress, "ui.export.phase.sample", L"Sampling");
  if (debug && session.skippedNoMesh > 0)
    RhinoApp().Print(TrFormat("msg.export.skipped_no_mesh_count",
                              L"[ABC Export] Skipped %d object(s) (unable to generate render mesh).\n",
                              session.skippedNoMesh));

  // ---- write ----
  if (session.progress) {
    session.progress->SetPhase(Tr("ui.export.phase.write", L"Writing").Array(), 100, 0, 0);
    session.progress->PumpMessages(true);
  }
  // What the writer reads of the document, copied here: the worker never
  // touches the live document.
  const AbcSceneRecord scene = CaptureExportScene(doc, bake);
  const bool written = CmdWriteOnWorker(request.path, bake, scene, session.progress);
  CmdMark(timer, "ui.export.phase.write_alembic", L"Write Alembic");
  if (written) {
    RhinoApp().Print(TrFormat("msg.export.completed", L"[ABC Export] Export complete: %ls\n", request.path.Array()));
    return AbcExportOutcome::Completed;
  }
  CmdPrintKey("err.export.failed", L"[ABC Export] Export failed.\n");
  return AbcExportOutcome::Failed;
}

ON_wString SanitizeExportFileName(const ON_wString& path) {
  if (path.IsEmpty()) return path;
  const std::wstring text = path.Array();
  const size_t separator = text.find_last_of(L"\\/");
  const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
  if (nameStart >= text.size()) return path;
  const size_t dot = text.find_last_of(L'.');
  const size_t stemEnd = dot != std::wstring::npos && dot >= nameStart ? dot : text.size();
  std::wstring stem = text.substr(nameStart, stemEnd - nameStart);
  for (wchar_t& c : stem)
    if (std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
  while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.')) stem.pop_back();
  if (stem.empty()) stem = L"Vorlane";
  return ON_wString((text.substr(0, nameStart) + stem + text.substr(stemEnd)).c_str());
}
