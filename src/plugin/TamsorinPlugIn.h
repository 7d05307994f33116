#pragma once
// The plug-in object: the process-wide hub every command and panel reaches
// through TamsorinPlugIn(). It owns the one animation manager, the playback
// timer and the pending requests of the panel hub; panels and pages are
// borrowed (their dock bars register and clear them).
#include <memory>

#include "common/DiagnosticChannels.h"
#include "common/DocumentGeneration.h"
#include "common/InspectorPages.h"
#include "common/PlugInInfo.h"
#include "net/NetworkSettings.h"
#include "rhinoSdk.h"
#include "widgets/PlugInDockBar.h"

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
class CInspectorPageStandIn;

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
  // The active document's animation gives way, when a new, empty document
  // became the active one (the host's New) and when the active one closes:
  // the manager and the engine parts start as for a model without the chunk,
  // so that nothing of that animation plays or is saved in the new document,
  // nor puts the objects of the next one read to its rest (a file opened
  // again holds the same object ids). Nothing when the document is not the
  // active one, whose animation the manager holds.
  void ForgetActiveAnimation(CRhinoDoc& doc);

  // Null before OnLoadPlugIn and after OnUnloadPlugIn.
  AnimationManager* GetAnimationManager() const { return m_animationManager.get(); }
  NetworkSettings& GetNetworkSettings() { return m_networkSettings; }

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

  // Inspector pages in their fixed order: the ids of the page table.
  using InspectorPage = InspectorPages::Id;
  static constexpr InspectorPage kGD1Page = InspectorPages::GD1;
  static constexpr InspectorPage kXZ1Page = InspectorPages::XZ1;
  static constexpr InspectorPage kRelaxMeshPage = InspectorPages::Relax;
  static constexpr InspectorPage kGravitySimPage = InspectorPages::Gravity;
  static constexpr InspectorPage kSpeedCurvePage = InspectorPages::SpeedCurve;
  static constexpr InspectorPage kCurl1Page = InspectorPages::Curl1;
  static constexpr int kPageCount = InspectorPages::Count;

  // ---- panel hub: registration (null clears) ----
  void SetTimelineDialog(CAnimationTimelineDialog* dialog);
  void SetAdvancedAnimationDialog(CAdvancedAnimationDialog* dialog);
  void SetUtilityToolsDialog(CUtilityToolsDialog* dialog);
  void SetMainPanel(CMainPanelDockBar* dockBar);
  void SetConstraintsPanel(CConstraintsPanelDialog* dialog);
  // The two panels that host a set of inspector pages.
  enum PageHost { kInspectorHost = 0, kMainPanelHost, kPageHostCount };
  // Registers the page of that slot for its host, makes it the page the hub
  // talks to (the last registration wins) and serves its pending request
  // (GD1 and XZ1 are bound only: the timeline shows them when it synchronises).
  void SetInspectorPage(InspectorPage page, CInspectorPageStandIn* dialog, PageHost host = kInspectorHost);
  // Forgets the page; a slot that held it falls back to the other host's
  // page of that kind, when that host has one.
  void ReleaseInspectorPage(const CInspectorPageStandIn* dialog);
  CInspectorPageStandIn* GetInspectorPage(InspectorPage page) const;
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
  CGD1TrackInspectorDialog* GetGD1TrackInspectorPage() const;
  CXZ1TrackInspectorDialog* GetXZ1TrackInspectorPage() const;
  CSpeedCurveInspectorDialog* GetSpeedCurveInspectorPage() const;
  CCurl1InspectorDialog* GetCurl1InspectorPage() const;

  // ---- panel hub: tabs, refreshes, pages ----
  const ON_UUID& TabId(vorlane::plugin::DockBarSlot slot) const { return m_tabIds[static_cast<int>(slot)]; }
  const ON_UUID& TimelineTabId() const { return TabId(vorlane::plugin::DockBarSlot::Timeline); }
  const ON_UUID& InspectorTabId() const { return TabId(vorlane::plugin::DockBarSlot::Inspector); }
  const ON_UUID& AdvancedAnimationTabId() const { return TabId(vorlane::plugin::DockBarSlot::AdvancedAnimation); }
  const ON_UUID& UtilityToolsTabId() const { return TabId(vorlane::plugin::DockBarSlot::UtilityTools); }
  const ON_UUID& ConstraintsTabId() const { return TabId(vorlane::plugin::DockBarSlot::Constraints); }
  const ON_UUID& MainPanelTabId() const { return TabId(vorlane::plugin::DockBarSlot::MainPanel); }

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
  // An object was renamed, left or joined a group, or was deleted: the next
  // idle step has the timeline, the pages and the Constraints panel read the
  // names again (RefreshShownNames).
  void RequestNamesRefresh() { m_namesRefreshRequested = true; }
  void RefreshShownNames();
  // At the end of a command that left the timeline a refresh to do (names,
  // or the tracks an Undo or Redo put back): the document's row order
  // follows the tracks now, within the command, and the rows at the next
  // idle step; nothing run later (an export, a script's Save) has it to write.
  void KeepTimelineOrderAfterCommand();
  void ShowConstraintsPage();
  // Each shows its page bound to the id in the panel the user sees: the
  // Animation Inspector when its tab is open (brought to the front), else
  // the Tools panel on the page's main-panel page. True when the page is
  // bound and visible there; false when it waits as a pending request.
  bool ShowGD1TrackInspector(const ON_UUID& clipId);
  bool ShowXZ1TrackInspector(const ON_UUID& clipId);
  bool ShowRelaxMeshInspector(const ON_UUID& clipId);
  bool ShowGravitySimInspector(const ON_UUID& clipId);
  bool ShowSpeedCurveInspector(const ON_UUID& clipId);
  bool ShowCurl1Inspector(const ON_UUID& clipId);
  // The same for any page, on its own Tools panel page, its panel brought to
  // the front (the user's own pick); false for no page.
  bool ShowInspectorInFront(InspectorPage page, const ON_UUID& id);
  // A command's request: the same choice of panel, but a panel of the
  // plug-in the user sees (the timeline, the tool panels) stays in front;
  // the page then waits bound behind it, and the answer says where.
  InspectorPageShown ShowInspectorForCommand(InspectorPage page, const ON_UUID& id);
  // The page the hub last showed in the Tools panel goes to the Animation
  // Inspector, which was just opened or brought to the front; nothing when
  // the Tools panel's page has been bound to something else since.
  void MoveToolsPageToInspector();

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
  // After another document became active or its animation was replaced (a
  // read, an undo step): binds every page again to what the document now
  // holds, or clears it, and refreshes the panels that show the document.
  void FollowDocumentChange();
  void BindPage(InspectorPage page, const ON_UUID& id);
  void UnbindPage(InspectorPage page);
  void ShowPage(InspectorPage page, int showCommand);
  InspectorPageShown PlaceInspectorPage(InspectorPage page, const ON_UUID& id, bool keepPanelsInFront);
  void ShowOnlyPage(InspectorPage page, const ON_UUID& id);
  // Opens the tab in front; with `keepPanelsInFront`, a panel of the plug-in
  // that was visible and is hidden by it is brought back in front. True when
  // the tab is the one in front afterwards.
  bool OpenTabForPage(CRhinoDoc* doc, const ON_UUID& tabId, bool keepPanelsInFront);
  // Points every slot at the host's pages (a slot whose host page is gone keeps its page).
  void UseHostPages(PageHost host);
  void ReopenTabIfVisible(CRhinoDoc* doc, const ON_UUID& tabId);
  bool RegisterDockBars();
  // Takes back, in reverse, what OnLoadPlugIn set up before a dock bar's
  // registration refused the load.
  void UndoRefusedLoad();

  ON_wString m_pluginVersion;
  std::unique_ptr<AnimationManager> m_animationManager;
  NetworkSettings m_networkSettings;
  UINT_PTR m_playbackTimerId = 0;
  HWND m_playbackTimerWindow = nullptr;
  CAnimationTimelineDialog* m_timelineDialog = nullptr;
  CAdvancedAnimationDialog* m_advancedAnimationDialog = nullptr;
  CUtilityToolsDialog* m_utilityToolsDialog = nullptr;
  CMainPanelDockBar* m_mainPanel = nullptr;
  CConstraintsPanelDialog* m_constraintsPanel = nullptr;
  // The pages the hub talks to, and each host's own.
  CInspectorPageStandIn* m_pages[kPageCount] = {};
  CInspectorPageStandIn* m_hostPages[kPageHostCount][kPageCount] = {};
  // The page the hub last showed in the Tools panel and its id (None: none
  // since the inspector last took one).
  InspectorPage m_toolsShownPage = InspectorPages::None;
  ON_UUID m_toolsShownId = ON_nil_uuid;
  ON_UUID m_tabIds[vorlane::plugin::kDockBarSlotCount] = {};
  PendingRequest m_pendingClipSelection;
  PendingRequest m_pendingPages[kPageCount];
  // The document the pages and panels were last brought in step with.
  DocumentBinding m_pagesBinding;
  // Per page of each host, what it showed when an undo step took it out of
  // the document: a Redo that brings it back shows it there again.
  ON_UUID m_awaitedTargets[kPageHostCount][kPageCount] = {};
  int m_captionRefreshCountdown = 0;
  bool m_reopenTabsRequested = false;
  bool m_namesRefreshRequested = false;
  ON_UUID m_pendingCurlController = ON_nil_uuid;
};

CTamsorinPlugIn& TamsorinPlugIn();

// The TMN_PLUGIN_LOG switch, read once per process: on when the variable
// exists, its value has fewer than 16 characters and begins with 1, y, Y, t or T.
inline bool IsPluginLogEnabled() { return DiagOn(Diag::PluginLog); }

// Walks the window's descendants and replaces every known caption of the
// plug-in's tabs (in any installed language) by the current translation;
// nothing for English or no language.
void RecaptionTabControls(HWND root);

// Exported by the plug-in library: other libraries reach the animation through it.
RHINO_PLUG_IN_EXPORT AnimationManager* GetGlobalAnimationManager();
