/*
 * Runs a two-pick binding command from prompt to redraw. RunCommand picks driver and follower,
 * maps each pick to the object it stands for, reports on base points, asks the command's option
 * and calls the command's Add with both ids. The helpers report through printed lines and result
 * codes, and only a successful Add leads on to the apply pass at time 0 and the panel refresh. The
 * picking, resolving, printing and base-point helpers don't depend on the class, so commands with
 * another number of picks can use them too.
 */
#include "constraints_commands/ConstraintPairCommand.h"

#include "animation/AnimationIdleSteps.h"
#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "common/Localization.h"
#include "common/ProxyLink.h"
#include "xyz/BasePointInterop.h"
#include "common/PanelService.h"

ON_wString ConstraintCommandText::Text() const { return key ? Tr(key, english) : ON_wString(english); }

ON_UUID ResolveConstraintObjectId(const CRhinoDoc& doc, const CRhinoObject& object) {
  const ON_UUID sourceId = ReadProxyLink(object.Attributes(), object.Id());
  if (ON_UuidIsNil(sourceId)) return object.Id();
  // A proxy whose source is gone or deleted takes part under its own id, so a constraint is never
  // bound to a dead object.
  const CRhinoObject* source = doc.LookupObject(sourceId);
  return source && !source->IsDeleted() ? sourceId : object.Id();
}

CRhinoCommand::result PickConstraintObject(const ON_wString& prompt, bool preselect, const CRhinoObject*& picked,
                                           bool optional) {
  picked = nullptr;
  CRhinoGetObject go;
  go.SetCommandPrompt(prompt.Array());
  go.EnablePreSelect(preselect, true);
  go.EnablePostSelect(true);
  go.EnableSubObjectSelect(false);
  go.AcceptNothing(optional);
  go.GetObjects(optional ? 0 : 1, 1);
  // Enter at an optional pick is an answer: no object.
  if (optional && go.CommandResult() == CRhinoCommand::nothing) return CRhinoCommand::success;
  if (go.CommandResult() != CRhinoCommand::success) return go.CommandResult();
  if (go.ObjectCount() == 1) picked = go.Object(0).Object();
  // Without optional, success guarantees a non-null picked, which is why callers dereference it
  // straight after checking the result.
  return picked || optional ? CRhinoCommand::success : CRhinoCommand::failure;
}

void PrintConstraintText(const ConstraintCommandText& text, const wchar_t* argument) {
  if (text.key)
    RhinoApp().Print(TrFormat(text.key, text.english, argument));
  else
    RhinoApp().Print(text.english, argument);
}

namespace {

// True when the object has a stored base point or one can be computed;
// nothing is written to the object here (the Add stores it).
bool CheckConstraintBasePoint(CRhinoDoc& doc, const CRhinoObject& object, const ConstraintPairTexts& texts,
                              const ON_wString& label) {
  XYZFrame frame;
  if (BasePointInterop::GetFrame(&object, frame) && frame.hasPoint && frame.point.IsValid()) return true;
  // Start from a fresh frame so nothing left by the rejected read reaches the default computation.
  frame = XYZFrame();
  BasePointInterop::MakeDefaultFrame(doc, &object, frame, false);
  if (frame.hasPoint && frame.point.IsValid()) {
    if (texts.defaultBasePointNote.english) PrintConstraintText(texts.defaultBasePointNote, label.Array());
    return true;
  }
  // A failure is only reported: the caller ignores the returned false and the command still goes
  // on to Add.
  PrintConstraintText(texts.basePointFailed, label.Array());
  return false;
}

}  // namespace

void CheckConstraintBasePoints(CRhinoDoc& doc, const CRhinoObject& picked, const ON_UUID& resolvedId,
                               const ConstraintPairTexts& texts, const ON_wString& label) {
  CheckConstraintBasePoint(doc, picked, texts, label);
  // A pick that stands for itself was checked just above. A proxy gets a second check on its
  // source under the same label, so one pick can print the same note twice.
  if (ON_UuidIsNil(resolvedId) || ON_UuidCompare(resolvedId, picked.Id()) == 0) return;
  const CRhinoObject* source = doc.LookupObject(resolvedId);
  if (source && !source->IsDeleted()) CheckConstraintBasePoint(doc, *source, texts, label);
}

CRhinoCommand::result CConstraintPairCommand::RunCommand(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) return failure;
  const CRhinoObject* first = nullptr;
  const CRhinoObject* second = nullptr;
  if (const result picked = PickConstraintObject(m_texts.firstPrompt.Text(), true, first); picked != success)
    return picked;
  // The driver's selection must not carry into the follower's pick.
  first->Select(false, true);
  if (const result picked = PickConstraintObject(m_texts.secondPrompt.Text(), false, second); picked != success)
    return picked;

  const ON_UUID driverId = ResolveConstraintObjectId(*doc, *first);
  const ON_UUID followerId = ResolveConstraintObjectId(*doc, *second);
  // One object twice (or a proxy and its source): nothing to bind, nothing said.
  if (ON_UuidIsNil(driverId) || ON_UuidIsNil(followerId) || ON_UuidCompare(driverId, followerId) == 0) return failure;

  if (m_texts.checkBasePoints) {
    CheckConstraintBasePoints(*doc, *first, driverId, m_texts, m_texts.driverLabel.Text());
    CheckConstraintBasePoints(*doc, *second, followerId, m_texts, m_texts.followerLabel.Text());
  }
  // A command without an option prompt hands these defaults to Add: no rotation, pitch 1.0.
  ConstraintPairOptions options;
  if (const result asked = AskOption(options); asked != success) return asked;

  ON_wString error;
  if (!Add(*doc, driverId, followerId, options, error)) {
    PrintConstraintText(m_texts.addFailed, error.Array());
    return failure;
  }
  // Must come before Apply below, so that what it sets on the new record, such as a screw's pitch,
  // already counts in the first pass.
  AfterAdd(*doc, driverId, followerId, options);
  // A looked-up text is printed as an argument, so a percent sign in a translation is not read as
  // a format. Fixed English is itself the format and receives the int: Follow with rotation on
  // prints "rotation=1".
  if (m_texts.added.key)
    RhinoApp().Print(L"%ls", m_texts.added.Text().Array());
  else
    RhinoApp().Print(m_texts.added.english, AddedValue(options));
  if (const AnimationManager* manager = GetTrackAnimationManager(); manager && HasActiveTrack(*manager, followerId))
    RhinoApp().Print(L"%ls", m_texts.followerKeyed.Text().Array());
  // The Add has put the timeline at time 0.
  Constraints().Apply(*doc, 0.0);
  Panels().RefreshConstraintsPanel();
  doc->Redraw();
  return success;
}
