// QX1: opens the speed-curve editor for the clip the timeline shows as current.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "common/Localization.h"
#include "common/PanelService.h"
#include "common/TimelinePanelService.h"
#include "keyframe_commands/QX1Command.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

// The checks run from the outside in: timeline window, selected clip, owning track, kind of track,
// and each prints its own line. The result is cancel where opening the timeline or selecting
// another track can help, and failure where the clip or track is not found or the page cannot be
// shown.
CRhinoCommand::result RunQX1(AnimationManager& manager) {
  if (!TimelinePanel().HasTimelineWindow()) {
    RhinoApp().Print(L"%ls",
                     Tr(L"msg.qx1.timeline_not_found",
                        L"QX1: Timeline panel not found. Open the animation timeline and select a track first.\n")
                         .Array());
    return CRhinoCommand::cancel;
  }
  const ON_UUID clipId = TimelinePanel().SelectedClipId();
  if (ON_UuidIsNil(clipId)) {
    RhinoApp().Print(L"%ls",
                     Tr(L"msg.qx1.select_track_first", L"QX1: Select a track in the timeline first.\n").Array());
    return CRhinoCommand::cancel;
  }
  // The timeline gives only an id, so the clip still has to be found in the manager. A clip with a
  // nil owner leads to no track and ends the same way.
  const AnimationClip* clip = manager.FindClip(clipId);
  if (!clip || ON_UuidIsNil(clip->ownerTrackId)) {
    RhinoApp().Print(L"%ls", Tr(L"msg.qx1.track_invalid", L"QX1: The selected track is not available.\n").Array());
    return CRhinoCommand::failure;
  }
  const AnimationTrack* track = manager.GetTrackById(clip->ownerTrackId);
  if (!track) {
    RhinoApp().Print(L"%ls", Tr(L"msg.qx1.track_object_missing", L"QX1: Track object not found.\n").Array());
    return CRhinoCommand::failure;
  }
  // Asked before the inspector is touched, so a track without keyframes leaves the panels as they
  // are.
  if (!track->IsKeyframeDriven()) {
    RhinoApp().Print(L"%ls",
                     Tr(L"msg.qx1.track_no_speedcurve", L"QX1: This track does not support speed curves.\n").Array());
    return CRhinoCommand::cancel;
  }
  // A page nobody sees would swallow the edits the user makes next: say so.
  const InspectorPageShown shown = Panels().ShowInspectorForCommand(InspectorPages::SpeedCurve, clipId);
  // Waiting has to leave here: the code below takes every panel that is not the Inspector for the
  // Tools panel when it names the place.
  if (shown.panel == InspectorPageShown::Waiting) {
    RhinoApp().Print(L"%ls",
                     Tr(L"msg.qx1.page_not_shown",
                        L"QX1: The speed-curve page cannot be shown now; it opens on the clip with the Animation "
                        L"Inspector or the Tools panel.\n")
                         .Array());
    return CRhinoCommand::failure;
  }
  // Where the page is, so the user finds it, above all when it waits behind the panel in front.
  const ON_wString where = shown.panel == InspectorPageShown::Inspector
                               ? TrFormat(L"msg.qx1.where_inspector_fmt", L"the %ls panel",
                                          Tr(L"ui.inspector.caption", L"Animation Inspector").Array())
                               : TrFormat(L"msg.qx1.where_tools_fmt", L"the %ls panel's %ls page",
                                          Tr(L"ui.mainpanel.caption", L"Tools").Array(),
                                          Tr(L"ui.sidebar.curve", L"Animation Curves").Array());
  const ON_wString name = track->GetDisplayName(RhinoApp().ActiveDoc());
  ON_wString line;
  // With the English texts, a page on Tools that is not in front reads "open on the Tools panel's
  // Animation Curves page, behind the panel in front", and only that case adds that the Animation
  // Inspector takes the page when opened.
  if (shown.inFront)
    line = TrFormat(L"msg.qx1.page_shown_fmt", L"QX1: The speed curve of \"%ls\" is open on %ls.\n", name.Array(),
                    where.Array());
  else if (shown.panel == InspectorPageShown::Tools)
    line = TrFormat(L"msg.qx1.page_behind_tools_fmt",
                    L"QX1: The speed curve of \"%ls\" is open on %ls, behind the panel in front: its tab "
                    L"shows it, and the Animation Inspector takes it when opened.\n",
                    name.Array(), where.Array());
  else
    line = TrFormat(L"msg.qx1.page_behind_fmt",
                    L"QX1: The speed curve of \"%ls\" is open on %ls, behind the panel in front: its tab "
                    L"shows it.\n",
                    name.Array(), where.Array());
  // Printed through %ls because the line contains the track's name: a percent sign in it would
  // otherwise be read as part of a format.
  RhinoApp().Print(L"%ls", line.Array());
  return CRhinoCommand::success;
}

namespace {

// The Rhino side of QX1: it makes sure there is a document and a manager, then leaves the rest to
// RunQX1, whose result becomes the command's.
class CCommandQX1 : public CRhinoCommand {
 public:
  ~CCommandQX1() override = default;
  // Rhino identifies a command by this id, so it must stay unique and unchanged.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6A5A6B18-6B0E-4E38-8F3E-8B0A7A4D9D20"); }
  const wchar_t* EnglishCommandName() override { return L"QX1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    // Either document will do, the context's or the active one; RunQX1 is not handed the context
    // and asks for the active document when it needs the track's name.
    if (!context.Document() && !RhinoApp().ActiveDoc()) return failure;
    AnimationManager* manager = GetTrackAnimationManager();
    if (!manager) {
      RhinoApp().Print(L"QX1: AnimationManager not available.\n");
      return failure;
    }
    return RunQX1(*manager);
  }
};

// The one static instance registers the command with Rhino as it is constructed; without it QX1
// would not exist at the prompt.
CCommandQX1 theQX1Command;

}  // namespace

}  // namespace vorlane::commands
