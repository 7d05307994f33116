#pragma once
// The plug-in object: the process-wide hub every command and panel reaches
// through TamsorinPlugIn(). It owns the one animation manager, the playback
// timer and the pending requests of the panel hub; panels and pages are
// borrowed (their dock bars register and clear them).
#include <memory>

#include "net/NetworkSettings.h"
#include "rhinoSdk.h"

class AnimationManager;
class CAnimationTimelineDialog;
class CAdvancedAnimationDialog;
class CUtilityToolsDialog;
class CMainPanelDockBar;
class CConstraintsPanelDialog;
class CGD1TrackInspectorDialog;
class CXZ1TrackInspectorDialog;
class CRelaxMeshInspectorDialog;
class CGravitySimInspectorDialog;
class CSpeedCurveInspectorDialog;
class CCurl1InspectorDialog;

// The language-changed message: a window that receives it re-reads its
// localized texts (no parameters, result 0).
#define WM_TMN_LANGUAGE_CHANGED 0xBA10

class CTamsorinPlugIn : public CRhinoUtilityPlugIn {
 public:
  CTamsorinPlugIn();
  ~CTamsorinPlugIn() override;

  const wchar_t* PlugInName() const override;
  const wchar_t* PlugInVersion() const override;
  ON_UUID PlugInID() const override;
  plug_in_load_time PlugInLoadTime() override { return load_plugin_at_startup; }
  bool OnLoadPlugIn() override;
  void OnUnloadPlugIn() override;

  // ---- document chunk ----
  // True whenever a manager exists, so every saved model gets the chunk.
  bool CallWriteDocument(const CRhinoFileWriteOptions& options) override;
  bool WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions& options) override;
  bool ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions& options) override;

  // Null before OnLoadPlugIn and after OnUnloadPlugIn.
  AnimationManager* GetAnimationManager() const { return m_animationManager.get(); }
  const NetworkSettings& GetNetworkSettings() const { return m_networkSettings; }

  // ---- playback timer and idle step ----
  // Starts the 16 ms playback timer unless it runs.
  void StartPlaybackTimer();
  // Kills exactly the timer that StartPlaybackTimer set, if it runs.
  void StopPlaybackTimer();
  bool IsPlaybackTimerRunning() const { return m_playbackTimerId != 0; }
  // The window the timer was set on; always null, since playback runs on a thread timer.
  HWND PlaybackTimerWindow() const { return m_playbackTimerWindow; }
  UINT_PTR PlaybackTimerId() const { return m_playbackTimerId; }
  // The idle step, run by the idle watcher on every idle pass.
  void ProcessIdle();
  // Asks the next idle step to select the clip in the timeline (a nil id only
  // refreshes it); a later request replaces an earlier one.
  void RequestClipSelection(const ON_UUID& clipId);
  bool IsHistoryHintEnabled() const;
  // Stores and saves the setting, starts or stops the hint timer.
  void SetHistoryHintEnabled(bool enabled);

  // ---- panel hub: registration (null clears) ----
  void SetTimelineDialog(CAnimationTimelineDialog* dialog);
  void SetAdvancedAnimationDialog(CAdvancedAnimationDialog* dialog);
  void SetUtilityToolsDialog(CUtilityToolsDialog* dialog);
  void SetMainPanel(CMainPanelDockBar* dockBar);
  void SetConstraintsPanel(CConstraintsPanelDialog* dialog);
  void SetGD1TrackInspectorPage(CGD1TrackInspectorDialog* page);
  void SetXZ1TrackInspectorPage(CXZ1TrackInspectorDialog* page);
  void SetRelaxMeshInspectorPage(CRelaxMeshInspectorDialog* page);
  void SetGravitySimInspectorPage(CGravitySimInspectorDialog* page);
  void SetSpeedCurveInspectorPage(CSpeedCurveInspectorDialog* page);
  void SetCurl1InspectorPage(CCurl1InspectorDialog* page);

  CAnimationTimelineDialog* GetTimelineDialog() const { return m_timelineDialog; }
  CAdvancedAnimationDialog* GetAdvancedAnimationDialog() const { return m_advancedAnimationDialog; }
  CUtilityToolsDialog* GetUtilityToolsDialog() const { return m_utilityToolsDialog; }
  CMainPanelDockBar* GetMainPanel() const { return m_mainPanel; }
  CConstraintsPanelDialog* GetConstraintsPanel() const { return m_constraintsPanel; }
  CGD1TrackInspectorDialog* GetGD1TrackInspectorPage() const { return m_gd1Page; }
  CXZ1TrackInspectorDialog* GetXZ1TrackInspectorPage() const { return m_xz1Page; }
  CRelaxMeshInspectorDialog* GetRelaxMeshInspectorPage() const { return m_relaxPage; }
  CGravitySimInspectorDialog* GetGravitySimInspectorPage() const { return m_gravityPage; }
  CSpeedCurveInspectorDialog* GetSpeedCurveInspectorPage() const { return m_speedCurvePage; }
  CCurl1InspectorDialog* GetCurl1InspectorPage() const { return m_curl1Page; }

  // ---- panel hub: tabs, refreshes, pages ----
  const ON_UUID& TimelineTabId() const { return m_timelineTabId; }
  const ON_UUID& InspectorTabId() const { return m_inspectorTabId; }
  const ON_UUID& AdvancedAnimationTabId() const { return m_advancedAnimationTabId; }
  const ON_UUID& UtilityToolsTabId() const { return m_utilityToolsTabId; }
  const ON_UUID& ConstraintsTabId() const { return m_constraintsTabId; }
  const ON_UUID& MainPanelTabId() const { return m_mainPanelTabId; }

  void OpenTimelineTab();
  void OpenAdvancedAnimationTab();
  void OpenMainPanelTab();
  void CloseInspectorTab();
  void CloseXZ1TrackInspector() { CloseInspectorTab(); }
  void CloseRelaxMeshInspector() { CloseInspectorTab(); }
  void CloseGravitySimInspector() { CloseInspectorTab(); }
  void CloseSpeedCurveInspector() { CloseInspectorTab(); }
  void CloseCurl1Inspector() { CloseInspectorTab(); }
  void RefreshTimeline();
  void ApplyThemeToAdvancedAnimationPanel();
  void ApplyThemeToUtilityToolsPanel();
  void RefreshMainPanelLayout();
  void RefreshConstraintsPanel();
  void ShowConstraintsPage();
  void ShowGD1TrackInspector(const ON_UUID& trackId);
  void ShowXZ1TrackInspector(const ON_UUID& trackId);
  void ShowRelaxMeshInspector(const ON_UUID& objectId);
  void ShowGravitySimInspector(const ON_UUID& objectId);
  void ShowSpeedCurveInspector(const ON_UUID& clipId);
  void ShowCurl1Inspector(const ON_UUID& clipId);

  // Inspector pages in their fixed order.
  enum InspectorPage { kGD1Page = 0, kXZ1Page, kRelaxMeshPage, kGravitySimPage, kSpeedCurvePage, kCurl1Page, kPageCount };
  // The page's pending show request; `id` gets the requested id.
  bool HasPendingInspectorRequest(InspectorPage page, ON_UUID* id = nullptr) const;

  // ---- language switch and captions ----
  // Activates, stores and saves the language and re-applies it everywhere;
  // false for an empty code or one the localization refuses.
  bool SetUiLanguage(const wchar_t* code);
  void ApplyUiLanguage();
  // Sets the tab's caption on every dock bar that shows it.
  void SetTabCaption(CRhinoDoc* doc, const ON_UUID& tabId, const wchar_t* caption);
  int CaptionRefreshCountdown() const { return m_captionRefreshCountdown; }
  bool IsReopenTabsRequested() const { return m_reopenTabsRequested; }

  // ---- Curl controller of the next Curl edit command ----
  void SetPendingCurlController(const ON_UUID& controllerId) { m_pendingCurlController = controllerId; }
  ON_UUID TakePendingCurlController();

 private:
  struct PendingRequest {
    bool pending = false;
    ON_UUID id = ON_nil_uuid;
  };
  // Serves a page's pending request: bind (and show when asked).
  void ServePendingRequest(InspectorPage page, bool show);
  // True when the page is registered and has a window.
  bool IsPageShowable(InspectorPage page) const;
  void BindPage(InspectorPage page, const ON_UUID& id);
  void UnbindPage(InspectorPage page);
  void ShowPage(InspectorPage page, int showCommand);
  void ShowInspectorPage(InspectorPage page, int mainPanelPage, const ON_UUID& id);
  void ReopenTabIfVisible(CRhinoDoc* doc, const ON_UUID& tabId);
  bool RegisterDockBars();

  ON_wString m_pluginVersion;
  std::unique_ptr<AnimationManager> m_animationManager;
  NetworkSettings m_networkSettings;
  UINT_PTR m_playbackTimerId = 0;
  HWND m_playbackTimerWindow = nullptr;
  CAnimationTimelineDialog* m_timelineDialog = nullptr;
  ON_UUID m_timelineTabId = ON_nil_uuid;
  CAdvancedAnimationDialog* m_advancedAnimationDialog = nullptr;
  ON_UUID m_advancedAnimationTabId = ON_nil_uuid;
  CUtilityToolsDialog* m_utilityToolsDialog = nullptr;
  ON_UUID m_utilityToolsTabId = ON_nil_uuid;
  CMainPanelDockBar* m_mainPanel = nullptr;
  ON_UUID m_mainPanelTabId = ON_nil_uuid;
  CConstraintsPanelDialog* m_constraintsPanel = nullptr;
  ON_UUID m_constraintsTabId = ON_nil_uuid;
  CGD1TrackInspectorDialog* m_gd1Page = nullptr;
  CXZ1TrackInspectorDialog* m_xz1Page = nullptr;
  CRelaxMeshInspectorDialog* m_relaxPage = nullptr;
  CGravitySimInspectorDialog* m_gravityPage = nullptr;
  CSpeedCurveInspectorDialog* m_speedCurvePage = nullptr;
  CCurl1InspectorDialog* m_curl1Page = nullptr;
  ON_UUID m_inspectorTabId = ON_nil_uuid;
  PendingRequest m_pendingClipSelection;
  PendingRequest m_pendingPages[kPageCount];
  int m_captionRefreshCountdown = 0;
  bool m_reopenTabsRequested = false;
  ON_UUID m_pendingCurlController = ON_nil_uuid;
};

CTamsorinPlugIn& TamsorinPlugIn();

// The TMN_PLUGIN_LOG switch, read once per process: on when the variable
// exists, its value has fewer than 16 characters and begins with 1, y, Y, t or T.
bool IsPluginLogEnabled();

// Walks the window's descendants and replaces every known caption of the
// plug-in's tabs (in any installed language) by the current translation;
// nothing for English or no language.
void RecaptionTabControls(HWND root);

// The description texts; the exports and the plug-in object share them.
namespace vorlane::plugin {
extern const wchar_t* const kPlugInName;
extern const char* const kPlugInVersion;
extern const wchar_t* const kPlugInVersionW;
extern const wchar_t* const kPlugInId;
extern const wchar_t* const kPlugInDescription;
// Re-reads TMN_PLUGIN_LOG at the next IsPluginLogEnabled; for tests.
void ResetPluginLogSwitchForTesting();
}  // namespace vorlane::plugin

// Exported by the plug-in library: other libraries reach the animation through it.
RHINO_PLUG_IN_EXPORT AnimationManager* GetGlobalAnimationManager();
