#include "plugin/TamsorinPlugIn.h"

#include <mutex>
#include <vector>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationIdleSteps.h"
#include "evaluation/EvaluationPass.h"
#include "animation/AnimationWatchers.h"
#include "keyframe_commands/GroupStructureWatcher.h"
#include "keyframe_ui/Bz1PreviewWidget.h"
#include "keyframe_ui/HistoryHint.h"
#include "deform/CurlStorage.h"
#include "deform_ui/CurlWidgetHandles.h"
#include "net/AnnouncementOnLoad.h"
#include "net/RequestWorker.h"
#include "net/NetworkSettings.h"
#include "net/UpdateDownload.h"
#include "plugin/DockBars.h"
#include "plugin/EngineServices.h"
#include "plugin/RenameWatcher.h"
#include "plugin/UnreadDocumentParts.h"
#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "common/PluginSettings.h"
#include "deform/CurlParams.h"
#include "rh_doc.h"
#include "win_api.h"
#include "xyz_ui/XYZDisplaySettings.h"

// ---- the library's MFC application ----

class CTamsorinApp : public CWinApp {
 public:
  CTamsorinApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override {
    CWinApp::InitInstance();
    return TRUE;
  }
  int ExitInstance() override { return CWinApp::ExitInstance(); }
};

static CTamsorinApp theApp;

// ---- the plug-in object ----

// Constructed when the library loads; the host finds it through the plug-in registry.
static CTamsorinPlugIn thePlugIn;

CTamsorinPlugIn& TamsorinPlugIn() { return thePlugIn; }

CTamsorinPlugIn::CTamsorinPlugIn() : m_pluginVersion(vorlane::plugin::kPlugInVersionW) {}

// The manager is OnUnloadPlugIn's to delete; one left here goes with the object.
CTamsorinPlugIn::~CTamsorinPlugIn() = default;

const wchar_t* CTamsorinPlugIn::PlugInName() const { return vorlane::plugin::kPlugInName; }

const wchar_t* CTamsorinPlugIn::PlugInVersion() const { return m_pluginVersion; }

ON_UUID CTamsorinPlugIn::PlugInID() const { return vorlane::plugin::PlugInUuid(); }

ON_UUID CTamsorinPlugIn::TakePendingCurlController() {
  const ON_UUID id = m_pendingCurlController;
  m_pendingCurlController = ON_nil_uuid;
  return id;
}

namespace {

// How long unload waits for a running update job to stop.
constexpr int kUpdateJobStopWaitMs = 2000;

void LogLine(const wchar_t* text) { VORLANE_DIAG_PRINT(Diag::PluginLog, L"%ls", text); }

// ---- channel callbacks: Curl controllers' parameters as a channel map ----

bool ReadCurlChannels(const CRhinoObject* object, AnimationManager::ChannelMap& channels) {
  channels.clear();
  if (!object || object->IsDeleted() || !IsCurlController(object)) return false;
  CurlParams params;
  if (!ReadCurlParamsFromObject(object, params)) return false;
  return CurlParamsToChannels(params, channels) && !channels.empty();
}

bool WriteCurlChannels(CRhinoDoc* doc, const ON_UUID& objectId, const AnimationManager::ChannelMap& channels) {
  if (!doc || ON_UuidIsNil(objectId)) return false;
  const CRhinoObject* object = doc->LookupObject(objectId);
  if (!object || object->IsDeleted() || !IsCurlController(object)) return false;
  if (channels.empty()) return true;
  CurlParams params;
  if (!CurlParamsFromChannels(channels, params)) return false;
  return WriteCurlParams(*doc, objectId, params);
}

// ---- the six watchers, each created once per process ----

std::unique_ptr<CAnimationTransformWatcher> g_transformWatcher;
std::unique_ptr<CAnimationAfterTransformWatcher> g_afterTransformWatcher;
std::unique_ptr<CAnimationIdleWatcher> g_idleWatcher;
std::unique_ptr<CAnimationHistoryBasePointWatcher> g_historyBasePointWatcher;
std::unique_ptr<CAnimationMorphGripAutoSelectWatcher> g_morphGripWatcher;
std::unique_ptr<vorlane::commands::CGroupStructureWatcher> g_groupStructureWatcher;

template <class Watcher, class... Args>
void CreateWatcherEx(std::unique_ptr<Watcher>& holder, Args&&... args) {
  if (holder) return;
  holder = std::make_unique<Watcher>(std::forward<Args>(args)...);
  holder->Register();
  holder->Enable(true);
}

template <class Watcher>
void DestroyWatcherEx(std::unique_ptr<Watcher>& holder) {
  if (!holder) return;
  holder->Enable(false);
  holder->Unregister();
  holder.reset();
}

template <class Watcher>
void CreateWatcher(std::unique_ptr<Watcher>& holder) {
  if (holder) return;
  holder = std::make_unique<Watcher>();
  holder->Register();
  holder->Enable(true);
}

template <class Watcher>
void DestroyWatcher(std::unique_ptr<Watcher>& holder) {
  if (!holder) return;
  holder->Enable(false);
  holder->UnRegister();
  holder.reset();
}

}  // namespace

// ---- load and unload ----

bool CTamsorinPlugIn::OnLoadPlugIn() {
  LogLine(L"OnLoadPlugIn: Initializing animation manager\n");
  m_animationManager = std::make_unique<AnimationManager>();
  if (!m_animationManager) {
    RhinoApp().Print(L"OnLoadPlugIn: Failed to create AnimationManager!\n");
    return false;
  }
  LogLine(L"OnLoadPlugIn: AnimationManager created successfully\n");
  m_pagesBinding = CurrentDocumentBinding();

  PluginSettings& settings = PluginSettings::Instance();
  settings.Load();
  Localization& localization = Localization::Instance();
  localization.Initialize();
  ON_wString language = settings.Language();
  if (language.IsEmpty()) {
    language = localization.ChooseDefaultLanguage();
    if (language.IsNotEmpty()) {
      settings.SetLanguage(language);
      settings.Save();
    }
  }
  if (language.IsNotEmpty()) localization.SetLanguage(language);

  m_animationManager->SetChannelValueCallbacks(ReadCurlChannels, WriteCurlChannels);
  EnableCurlWidget();
  InstallXYZBasePointDisplay();
  {
    std::lock_guard<std::mutex> lock(m_networkSettings.Mutex());
    m_networkSettings.Load();
  }
  SetPluginNetworkSettings(&m_networkSettings);
  StartAnnouncementFetchOnLoad();
  m_animationManager->SetPlaybackEvaluator(&SharedEvaluationEngine());

  if (!RegisterDockBars()) {
    // The host unloads a library whose load it refused: nothing set up above
    // may stay behind pointing into it.
    UndoRefusedLoad();
    return false;
  }

  // An English start needs neither; a request left from an earlier load of
  // the process does not carry over.
  const bool english = localization.CurrentLanguage() == L"en";
  m_captionRefreshCountdown = english ? 0 : 120;
  m_reopenTabsRequested = !english;
  LogLine(L"OnLoadPlugIn: Plugin loaded successfully\n");

  RegisterEngineServices();
  const ON_UUID id = PlugInID();
  CreateWatcherEx(g_transformWatcher, id);
  CreateWatcherEx(g_afterTransformWatcher, id);
  CreateWatcherEx(g_idleWatcher, id);
  CreateWatcher(g_historyBasePointWatcher);
  CreateWatcher(g_morphGripWatcher);
  CreateWatcher(g_groupStructureWatcher);
  vorlane::plugin::InstallUnreadPartsWatcher();
  vorlane::plugin::InstallRenameWatcher();

  if (settings.IsHistoryHintEnabled()) StartHistoryHintTimer();
  return true;
}

bool CTamsorinPlugIn::RegisterDockBars() {
  using namespace vorlane::plugin;
  std::vector<CRuntimeClass*> registered;
  for (const DockBarClass& dockBar : PlugInDockBarClasses()) {
    if (!CRhinoTabbedDockBarDialog::Register(dockBar.runtimeClass, kDockBarTemplateId, kDockBarIconId,
                                             AfxGetStaticModuleState())) {
      RhinoApp().Print(L"%ls", dockBar.failureMessage);
      // The classes live in this library, which the host unloads next.
      for (auto it = registered.rbegin(); it != registered.rend(); ++it) CRhinoTabbedDockBarDialog::Unregister(*it);
      return false;
    }
    registered.push_back(dockBar.runtimeClass);
    std::unique_ptr<CObject> temporary(dockBar.runtimeClass->CreateObject());
    const auto* instance = dynamic_cast<CRhinoTabbedDockBarDialog*>(temporary.get());
    const ON_UUID tabId = instance ? instance->TabId() : ON_nil_uuid;
    m_tabIds[static_cast<int>(dockBar.slot)] = tabId;
    LogLine(dockBar.successMessage);
  }
  return true;
}

void CTamsorinPlugIn::UndoRefusedLoad() {
  // The load's steps taken back in reverse; settings and language are plain
  // data of this library and go with it. The settings file is not written:
  // a refused load changed nothing the user chose.
  if (m_animationManager) m_animationManager->SetPlaybackEvaluator(nullptr);
  StopAnnouncementFetchOnLoad();
  JoinAbandonedRequestThreads();
  SetPluginNetworkSettings(nullptr);
  StopPlaybackTimer();
  UninstallXYZBasePointDisplay();
  DisableCurlWidget();
  m_animationManager.reset();
}

void CTamsorinPlugIn::OnUnloadPlugIn() {
  PluginSettings::Instance().Save();
  // The load's fetch reads the settings this plug-in owns: it is told to drop
  // its answer and waited for (bounded by the panel workers' wait) before
  // they are unhooked.
  StopAnnouncementFetchOnLoad();
  // Requests whose panels went away still read the settings and the
  // language tables: they end before either goes.
  JoinAbandonedRequestThreads();
  // The update job must not outlive the library that holds its code.
  StopUpdateDownloadJobs(kUpdateJobStopWaitMs);
  SetPluginNetworkSettings(nullptr);
  if (m_animationManager && m_animationManager->IsPlaying()) m_animationManager->Stop();
  StopPlaybackTimer();
  UninstallXYZBasePointDisplay();
  DisableCurlWidget();
  DestroyBz1PreviewWidget();
  DestroyHistoryRecordingHintWidget();
  StopHistoryHintTimer();
  DestroyWatcherEx(g_transformWatcher);
  DestroyWatcherEx(g_afterTransformWatcher);
  DestroyWatcherEx(g_idleWatcher);
  DestroyWatcher(g_historyBasePointWatcher);
  DestroyWatcher(g_morphGripWatcher);
  DestroyWatcher(g_groupStructureWatcher);
  vorlane::plugin::UninstallUnreadPartsWatcher();
  vorlane::plugin::UninstallRenameWatcher();
  UnregisterEngineServices();
  ClearIdleQueues();
  m_animationManager.reset();
  m_timelineDialog = nullptr;
}
