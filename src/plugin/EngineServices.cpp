/*
 * Ties the service interfaces that lower libraries call to the code that does the work. Small
 * adapter classes forward the virtual calls to the constraint and mechanism engines, the
 * base-point interop, the Rhino SDK or the plug-in object. One instance of each lives at file
 * scope, and a single list puts its address into the interface's ServiceSlot on load and null on
 * unload. The adapters have no data members, so an answer reflects the engine or plug-in at the
 * moment of the call.
 */
#include "plugin/EngineServices.h"

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/BasePointService.h"
#include "animation/ConstraintService.h"
#include "animation/DeformToolService.h"
#include "animation/MechanismService.h"
#include "animation/SimulationService.h"
#include "keyframe_ui/Bz1PreviewWidget.h"
#include "keyframe_ui/HistoryHint.h"
#include "afxwin.h"
#include "animation/HistoryHintService.h"
#include "animation/PlaybackTimerService.h"
#include "animation/ShellService.h"
#include "common/PanelService.h"
#include "common/TimelinePanelService.h"
#include "common/PlugInInfo.h"
#include "common/PluginSettings.h"
#include "constraints/ApplyPass.h"
#include "constraints/ConstraintBindUndo.h"
#include "constraints/ConstraintQueries.h"
#include "constraints/ConstraintRebind.h"
#include "constraints/KinematicConstraints.h"
#include "deform/CurlStorage.h"
#include "mechanisms/JXConstraints.h"
#include "net/AnnouncementOnLoad.h"
#include "net/UpdateDownload.h"
#include "panels/MainPanelDockBar.h"
#include "plugin/TamsorinPlugIn.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/AppearanceService.h"
#include "net/NetDialogService.h"
#include "widgets/InspectorPageHost.h"
#include "win_api.h"
#include "rhinoSdk.h"
#include "simulation/RigidPush.h"
#include "simulation/RigidPushLive.h"
#include "xyz/ApplySuspensionService.h"
#include "xyz/FrameEditService.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "xyz/XYZCommandSupport.h"

namespace {

// The kinematic engine's answers to the watchers, idle steps and pass.
class KinematicConstraintService final : public ConstraintService {
 public:
  bool HasAnyConstraint(const CRhinoDoc& doc) override { return KinematicConstraints::HasAnyConstraint(doc); }
  bool IsObjectFixed(const CRhinoDoc& doc, const ON_UUID& id) override {
    return KinematicConstraints::IsObjectFixed(doc, id);
  }
  bool IsObjectOccupied(const CRhinoDoc& doc, const ON_UUID& id) override {
    return KinematicConstraints::IsObjectOccupied(doc, id);
  }
  bool IsObjectPlaced(const CRhinoDoc& doc, const ON_UUID& id) override {
    return KinematicConstraints::IsObjectPlaced(doc, id);
  }
  bool IsApplySuspended(const CRhinoDoc& doc) override { return KinematicConstraints::IsApplySuspended(doc); }
  void RemapObjectId(CRhinoDoc& doc, const ON_UUID& oldId, const ON_UUID& newId) override {
    KinematicConstraints::RemapObjectId(doc, oldId, newId);
  }
  void SetApplySuspended(const CRhinoDoc& doc, bool on) override { KinematicConstraints::SetApplySuspended(doc, on); }
  // The interface returns nothing, so the error text is a local that ends with the call. A caller
  // that needs to know why a rebind failed has to use KinematicConstraints::Rebind itself.
  void Rebind(CRhinoDoc& doc) override {
    ON_wString error;
    KinematicConstraints::Rebind(doc, error);
  }
  void RecordBindUndo(CRhinoDoc& doc) override { KinematicConstraints::RecordBindUndo(doc); }
  void InvalidateApplyCache(const CRhinoDoc& doc) override { KinematicConstraints::InvalidateApplyCache(doc); }
  // Concerns one object and ends in the engine's ForgetTransformTaken, whereas the two methods
  // below move the whole map of taken transforms.
  void UserChangeGivenBack(const CRhinoDoc& doc, const ON_UUID& id) override {
    KinematicConstraints::ForgetTransformTaken(doc, id);
  }
  // The map comes back by value, so the caller holds a snapshot of its own. It can hand that to
  // GiveBackTransformsTaken later, whatever happened to the engine's record in between.
  UuidMap<ON_Xform> TransformsTaken(const CRhinoDoc& doc) override {
    return KinematicConstraints::TransformsTaken(doc);
  }
  void GiveBackTransformsTaken(const CRhinoDoc& doc, const UuidMap<ON_Xform>& taken) override {
    KinematicConstraints::GiveBackTransformsTaken(doc, taken);
  }
  void ClearDocument(const CRhinoDoc& doc) override { KinematicConstraints::ClearDocument(doc); }
  void Apply(CRhinoDoc& doc, double time) override { KinematicConstraints::Apply(doc, time); }
};

class JXMechanismService final : public MechanismService {
 public:
  bool HasAnyConstraint(const CRhinoDoc& doc) override { return JXConstraints::HasAnyConstraint(doc); }
  bool IsObjectConstrained(const CRhinoDoc& doc, const ON_UUID& id) override {
    return JXConstraints::IsObjectConstrained(doc, id);
  }
  void RecordRestUndo(CRhinoDoc& doc) override { JXConstraints::RecordRestUndo(doc); }
  void AnswerChangeGivenBack(CRhinoDoc& doc) override { JXConstraints::AnswerChangeGivenBack(doc); }
  // Passes the engine's bool on to the caller, unlike Apply of the constraint service, which
  // reports nothing.
  bool Apply(CRhinoDoc& doc, double time) override { return JXConstraints::Apply(doc, time); }
};

// The interface takes objects by reference and the interop takes pointers, so the pointers passed
// on here are never null. Frames come back through the last parameter, and the bool is the
// interop's own answer.
class XYZBasePointService final : public BasePointService {
 public:
  bool GetFrame(const CRhinoObject& object, XYZFrame& frame) override {
    return BasePointInterop::GetFrame(&object, frame);
  }
  // The document and the object change places on the way: this interface names the document first,
  // GetOrCreateFrame the object. GetFrame gets no document at all.
  bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject& object, XYZFrame& frame) override {
    return BasePointInterop::GetOrCreateFrame(&object, doc, frame);
  }
  bool WriteFrame(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) override {
    return BasePointInterop::WriteFrame(doc, id, frame);
  }
  bool GetFrameFromAttributes(const CRhinoObject& object, XYZFrame& frame) override {
    return BasePointInterop::GetFrameFromAttributes(&object, frame);
  }
  bool GetFrameFromUserData(const CRhinoObject& object, XYZFrame& frame) override {
    return BasePointInterop::GetFrameFromUserData(&object, frame);
  }
  bool WriteFrameAttributes(CRhinoDoc& doc, const ON_UUID& id, const XYZFrame& frame) override {
    return BasePointInterop::WriteFrameAttributes(doc, id, frame);
  }
  bool TransformFrame(const ON_Xform& xform, XYZFrame& frame) override {
    return BasePointInterop::TransformFrame(xform, frame);
  }
};

// Morph controls and history records are the host's; Curl controllers the Curl tools'.
class HostDeformToolService final : public DeformToolService {
 public:
  // The cast yields null for an object of another class, so this is a test of the object's type
  // and not of a tag or name on it.
  bool IsMorphControl(const CRhinoObject& object) override { return CRhinoMorphControl::Cast(&object) != nullptr; }
  bool IsCurlController(const CRhinoObject& object) override { return ::IsCurlController(&object); }
  bool CurlsTarget(const CRhinoObject& controller, const ON_UUID& targetId) override {
    return ::CurlControllerRecordsTarget(controller, targetId);
  }
  // The leading :: is needed: the free function has the same name and parameters as this member,
  // and without it the method would call itself without end.
  bool RemoveFromControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId) override {
    return ::RemoveFromControlStack(doc, targetId, controllerId);
  }
  bool IsHistoryRecording(const CRhinoDoc& doc) override {
    // The SDK call wants a non-const document. The cast is only for that lookup, since the manager
    // is then held as const and just queried.
    const CRhinoHistoryManager* history = RhinoHistoryManager(const_cast<CRhinoDoc&>(doc));
    // Two switches count: recording that is on in general, and recording asked for the next
    // command. With the first off and the second on the answer is still true; with no manager it
    // is false.
    return history && (history->HistoryRecordingEnabled() || history->RecordNextCommand());
  }
  bool HasHistoryRecord(const CRhinoObject& object) override { return object.HistoryRecord() != nullptr; }
};

// The XYZ commands' question to the constraint engine, a sibling of theirs.
class ConstraintApplySuspension final : public ApplySuspensionService {
 public:
  bool WasApplySuspendedBeforeCommand(const CRhinoDoc& doc) override { return IsApplySuspendedBeforeXyzCommand(doc); }
};

// The XYZ tools' frame edits, noted in the animation's standing record.
class StandingFrameEdits final : public FrameEditService {
 public:
  void NoteFrameEdit(const CRhinoDoc& doc, const ON_UUID& objectId) override {
    // The manager is fetched at each call and not kept, so this object depends on no creation
    // order. With no manager there is no standing record to write to, and the edit goes unnoted.
    if (AnimationManager* manager = TamsorinPlugIn().GetAnimationManager())
      manager->Pass().Standing().NoteFrameEdit(objectId);
  }
};

// The live rigid push: drivers tagged by TMNRigidPushSetup shove their bodies.
class RigidPushSimulationService final : public SimulationService {
 public:
  // Here too the :: keeps the method from calling itself, as the free function shares its name and
  // signature.
  bool IsRigidPushDriver(const CRhinoObject& object) override { return ::IsRigidPushDriver(object); }
  // The driver is the only thing a caller chooses: each call builds a default RigidPushParams, so
  // other settings cannot be passed through this interface.
  void ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& driverId) override {
    ::ApplyRigidPushForDriver(doc, driverId, RigidPushParams());
  }
};

class PlugInShellService final : public ShellService {
 public:
  void RunIdleStep() override { TamsorinPlugIn().ProcessIdle(); }
  void SetPendingCurlController(const ON_UUID& id) override { TamsorinPlugIn().SetPendingCurlController(id); }
  ON_UUID TakePendingCurlController() override { return TamsorinPlugIn().TakePendingCurlController(); }
  // The four steps run one after the other within the call, so a step that takes long holds up
  // those behind it and the host's idle time with them.
  void LateIdleStep() override {
    ShowPendingAnnouncement();
    ProcessUpdateIdle();
    UpdateBz1PreviewWidget();
    UpdateHistoryRecordingHint();
  }
};

// The registered timeline panel, through the hub.
class PlugInTimelinePanel final : public TimelinePanelService {
 public:
  void RefreshTimeline() override { TamsorinPlugIn().RefreshTimeline(); }
  void OpenTimelineTab() override { TamsorinPlugIn().OpenTimelineTab(); }
  void RequestClipSelection(const ON_UUID& clipId) override { TamsorinPlugIn().RequestClipSelection(clipId); }
  // True only for a dialog whose window exists at this moment, as Window() checks both; a dialog
  // object alone is not enough.
  bool HasTimelineWindow() override { return Window() != nullptr; }
  // The nil id stands for a missing window here, so a caller has to test for it before using the
  // result as a clip id.
  ON_UUID SelectedClipId() override {
    const CAnimationTimelineDialog* dialog = Window();
    return dialog ? dialog->GetSelectedClipId() : ON_nil_uuid;
  }

 private:
  // An MFC dialog object can exist while its window does not. GetSafeHwnd gives null in that case,
  // IsWindow rejects it, and callers get null as if there were no dialog.
  static const CAnimationTimelineDialog* Window() {
    const CAnimationTimelineDialog* dialog = TamsorinPlugIn().GetTimelineDialog();
    return dialog && ::IsWindow(dialog->GetSafeHwnd()) ? dialog : nullptr;
  }
};

class PlugInPanels final : public PanelService {
 public:
  void OpenMainPanelTab() override { TamsorinPlugIn().OpenMainPanelTab(); }
  // True means that the panel existed and was given the page number. Nothing is created here:
  // without a panel the call returns false and the request is not kept for later.
  bool ShowMainPanelPage(int page) override {
    CMainPanelDockBar* panel = TamsorinPlugIn().GetMainPanel();
    if (!panel) return false;
    panel->SetActivePage(page);
    return true;
  }
  void ShowConstraintsPage() override { TamsorinPlugIn().ShowConstraintsPage(); }
  void RefreshConstraintsPanel() override { TamsorinPlugIn().RefreshConstraintsPanel(); }
  void OpenAdvancedAnimationTab() override { TamsorinPlugIn().OpenAdvancedAnimationTab(); }
  InspectorPageShown ShowInspectorForCommand(InspectorPages::Id page, const ON_UUID& id) override {
    return TamsorinPlugIn().ShowInspectorForCommand(page, id);
  }
  void ShowInspectorInFront(InspectorPages::Id page, const ON_UUID& id) override {
    TamsorinPlugIn().ShowInspectorInFront(page, id);
  }
};

class PlugInPageHost final : public InspectorPageHost {
 public:
  void CloseInspector() override { TamsorinPlugIn().CloseInspectorTab(); }
  CInspectorPageStandIn* Page(InspectorPages::Id page) override { return TamsorinPlugIn().GetInspectorPage(page); }
};

class PlugInPlaybackTimer final : public PlaybackTimerService {
 public:
  void StartPlaybackTimer() override { TamsorinPlugIn().StartPlaybackTimer(); }
  void StopPlaybackTimer() override { TamsorinPlugIn().StopPlaybackTimer(); }
};

class PlugInHistoryHint final : public HistoryHintService {
 public:
  // The :: on this and the next line reaches the free functions; a plain call would find the
  // member of the same name and recurse.
  void StartHistoryHintTimer() override { ::StartHistoryHintTimer(); }
  void StopHistoryHintTimer() override { ::StopHistoryHintTimer(); }
  // Read straight from the settings, but changed through the plug-in object below. Keep writes on
  // that path, or the plug-in's own handling of the switch is passed by.
  bool IsHistoryHintEnabled() override { return PluginSettings::Instance().IsHistoryHintEnabled(); }
  void SetHistoryHintEnabled(bool on) override { TamsorinPlugIn().SetHistoryHintEnabled(on); }
};

class PlugInAppearance final : public AppearanceService {
 public:
  // False for a null or empty code and for one that Localization does not accept; the settings are
  // then left as they were.
  bool SetUiLanguage(const wchar_t* code) override { return TamsorinPlugIn().SetUiLanguage(code); }
  void ApplyCompanionThemes() override {
    TamsorinPlugIn().ApplyThemeToAdvancedAnimationPanel();
    TamsorinPlugIn().ApplyThemeToUtilityToolsPanel();
  }
};

// The network services' windows: the announcement over the host's main
// window (a null parent), the update result in a message box.
class PlugInNetDialogs final : public NetDialogService {
 public:
  bool ShowLoadAnnouncement(const AnnouncementInfo& announcement,
                            const std::vector<unsigned char>& imageBytes) override {
    // Has to stand before the dialog is made, since MFC would otherwise look for the template in
    // the module state of the caller. The macro declares a local guard, so the earlier state
    // returns when the function ends.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the dialog's template is the plug-in's
    return ShowAnnouncementDialog(announcement, imageBytes, nullptr);
  }
  // The box has no owner, so Windows does not disable the host's main window while it is up. The
  // call still returns only once the user has closed it.
  void ShowUpdateResult(const ON_wString& message, bool success) override {
    ::MessageBoxW(nullptr, message.Array(), vorlane::plugin::kPlugInName,
                  MB_OK | (success ? MB_ICONINFORMATION : MB_ICONWARNING));
  }
};

// These objects have static storage, so the registered addresses hold for as long as the library
// is loaded. None of them is allocated, so whoever gets such a pointer must not delete it.
KinematicConstraintService g_constraints;
JXMechanismService g_mechanisms;
XYZBasePointService g_basePoints;
HostDeformToolService g_deformTools;
RigidPushSimulationService g_simulations;
PlugInShellService g_shell;
PlugInTimelinePanel g_timelinePanel;
PlugInPanels g_panels;
PlugInPageHost g_pageHost;
PlugInPlaybackTimer g_playbackTimer;
PlugInHistoryHint g_historyHint;
PlugInAppearance g_appearance;
PlugInNetDialogs g_netDialogs;
ConstraintApplySuspension g_applySuspension;
StandingFrameEdits g_frameEdits;

// The interface type is written out at each call. Left to deduction, &g_constraints would give
// KinematicConstraintService and so pick the slot of the adapter class instead of the one for
// ConstraintService. Naming it also makes the compiler refuse an object that does not implement
// the interface.
template <class Service>
void Put(Service* service, bool loaded) {
  ServiceSlot<Service>::Register(loaded ? service : nullptr);
}

// Every service the shell provides, in one list: the load registers them all
// and the unload takes them all back, so none is left to call into an
// unloaded library.
void PutEngineServices(bool loaded) {
  // A new service takes an object above and one line here. The order is the same both ways: the
  // constraint slot is the first to be filled and the first to be emptied.
  Put<ConstraintService>(&g_constraints, loaded);
  Put<MechanismService>(&g_mechanisms, loaded);
  Put<BasePointService>(&g_basePoints, loaded);
  Put<DeformToolService>(&g_deformTools, loaded);
  Put<SimulationService>(&g_simulations, loaded);
  Put<ShellService>(&g_shell, loaded);
  Put<TimelinePanelService>(&g_timelinePanel, loaded);
  Put<PanelService>(&g_panels, loaded);
  Put<InspectorPageHost>(&g_pageHost, loaded);
  Put<PlaybackTimerService>(&g_playbackTimer, loaded);
  Put<HistoryHintService>(&g_historyHint, loaded);
  Put<AppearanceService>(&g_appearance, loaded);
  Put<NetDialogService>(&g_netDialogs, loaded);
  Put<ApplySuspensionService>(&g_applySuspension, loaded);
  Put<FrameEditService>(&g_frameEdits, loaded);
}

}  // namespace

void RegisterEngineServices() { PutEngineServices(true); }

// Hands null to each slot, so code that still runs after this must be ready to find no service.
void UnregisterEngineServices() { PutEngineServices(false); }
