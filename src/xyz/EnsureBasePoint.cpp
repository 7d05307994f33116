#include "xyz/EnsureBasePoint.h"

#include "xyz/BasePointInterop.h"

namespace {

void SelectAgain(CRhinoDoc& doc, const std::vector<ON_UUID>& ids) {
  doc.UnselectAll();
  for (const ON_UUID& id : ids) {
    const CRhinoObject* object = doc.LookupObject(id);
    if (object && !object->IsDeleted()) object->Select(true, true);
  }
}

// The default frame, in the strings only, with the group step.
bool WriteDefaultFrame(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, bool driveTopGroup) {
  XYZFrame frame;
  BasePointInterop::MakeDefaultFrame(doc, object, frame, driveTopGroup);
  if (!frame.point.IsValid()) return false;
  BasePointInterop::WriteFrameAttributes(doc, object->Id(), frame);
  if (driveTopGroup) PropagateFrameToTopGroup(doc, object, frame);
  out = frame;
  return true;
}

}  // namespace

QuietCommandOutputScope::QuietCommandOutputScope() : m_wasCapturing(RhinoApp().CommandWindowCaptureEnabled()) {
  RhinoApp().CaptureCommandWindowPrint(true);
  if (!m_wasCapturing) {
    std::vector<ON_wString> discarded;
    RhinoApp().CommandWindowCapturedStrings(discarded, true);
  }
}

QuietCommandOutputScope::~QuietCommandOutputScope() {
  if (!m_wasCapturing) {
    std::vector<ON_wString> discarded;
    RhinoApp().CommandWindowCapturedStrings(discarded, true);
  }
  RhinoApp().CaptureCommandWindowPrint(m_wasCapturing);
}

bool IsBlockCommandAllowed() {
  wchar_t buffer[8] = {};
  const DWORD length = GetEnvironmentVariableW(L"TMN_XYZ_ALLOW_BLOCK_COMMAND", buffer, 8);
  if (length == 0 || length >= 8) return false;
  const wchar_t c = buffer[0];
  return c == L'1' || c == L'y' || c == L'Y' || c == L't' || c == L'T';
}

void PropagateFrameToTopGroup(CRhinoDoc& doc, const CRhinoObject* object, const XYZFrame& frame) {
  if (!object || !frame.hasPoint) return;
  const int group = object->Attributes().TopGroup();
  if (group < 0 || group >= doc.GroupTable().GroupCount() || doc.GroupTable()[group].IsDeleted()) return;
  std::vector<const CRhinoObject*> members;
  doc.GroupTable().GroupMembers(group, members);
  std::vector<ON_UUID> ids;
  for (const CRhinoObject* member : members)
    if (member && !member->IsDeleted() && !IsProxyObject(doc, member) && member->Attributes().TopGroup() == group &&
        !ON_UuidIsNil(member->Id()))
      ids.push_back(member->Id());
  for (const ON_UUID& id : ids) BasePointInterop::WriteFrame(doc, id, frame);
}

bool RunSetBasePointScript(CRhinoDoc& doc, const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId)) return false;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  std::vector<ON_UUID> selected;
  for (const CRhinoObject* o : doc.SelectedObjects()) selected.push_back(o->ModelObjectId());

  const bool wasCapturing = RhinoApp().CommandWindowCaptureEnabled();
  RhinoApp().CaptureCommandWindowPrint(true);
  std::vector<ON_wString> lines;
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  const ON_wString idText = ON_UuidToString(objectId);
  bool ran = false;
  for (const wchar_t* name : {L"XYZSetBasePoint", L"_XYZSetBasePoint", L"_-XYZSetBasePoint"}) {
    doc.UnselectAll();
    if (const CRhinoObject* target = doc.LookupObject(objectId)) target->Select(true, true);
    ran = RhinoApp().RunScript(doc.RuntimeSerialNumber(), name, 0);
    if (!ran) {
      ON_wString script;
      script.Format(L"_-SelNone _SelID %ls _Enter %ls", idText.Array(), name);
      ran = RhinoApp().RunScript(doc.RuntimeSerialNumber(), script.Array(), 0);
    }
    if (ran) break;
  }
  lines.clear();
  RhinoApp().CommandWindowCapturedStrings(lines, true);
  RhinoApp().CaptureCommandWindowPrint(wasCapturing);
  if (!ran) {
    RhinoApp().Print(L"[TMN] XYZSetBasePoint failed for object %ls.\n", idText.Array());
    for (const ON_wString& line : lines) RhinoApp().Print(L"%ls%ls\n", L"[XYZ] ", line.Array());
  }
  SelectAgain(doc, selected);
  return ran;
}

namespace BasePointInterop {

bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, const CRhinoObject*& current,
                     bool driveTopGroup) {
  current = object;
  if (!object) return false;
  const ON_UUID id = object->Id();
  const bool nilId = ON_UuidIsNil(id);
  auto groupStep = [&](const XYZFrame& frame) {
    if (driveTopGroup && frame.hasPoint && frame.point.IsValid()) PropagateFrameToTopGroup(doc, object, frame);
  };

  XYZFrame frame;
  if (GetFrameFromAttributes(object, frame)) {
    out = frame;
    if (!IsBatchCacheActive() && !nilId) UpdateFrameUserData(doc, id, frame);
    groupStep(frame);
    return true;
  }
  frame = XYZFrame();
  if (GetFrameFromUserData(object, frame)) {
    out = frame;
    if (!IsBatchCacheActive() && !nilId) WriteFrameAttributes(doc, id, frame);
    groupStep(frame);
    return true;
  }
  if (IsBatchCacheActive()) {
    MakeDefaultFrame(doc, object, frame, driveTopGroup);
    if (!nilId) {
      WriteFrame(doc, id, frame);
      if (driveTopGroup) PropagateFrameToTopGroup(doc, object, frame);
    }
    out = frame;
    return true;
  }
  if (object->ObjectType() == ON::instance_reference && !nilId && !IsBlockCommandAllowed())
    return WriteDefaultFrame(doc, object, out, driveTopGroup);
  if (nilId) return false;
  if (!RunSetBasePointScript(doc, id)) return false;
  const CRhinoObject* now = doc.LookupObject(id);
  if (now) current = now;
  XYZFrame read;
  if (now && !now->IsDeleted() && GetFrame(now, read) && read.hasPoint) {
    out = read;
    return true;
  }
  const CRhinoObject* shown = now ? now : object;
  RhinoApp().Print(L"[TMN] XYZSetBasePoint ran but no base point data was found on object %ls.\n",
                   ON_UuidToString(id).Array());
  RhinoApp().Print(L"[TMN]   Object state: locked=%ls reference=%ls\n", shown->IsLocked() ? L"yes" : L"no",
                   shown->IsReference() ? L"yes" : L"no");
  return false;
}

bool GetOrCreateFrame(const CRhinoObject* object, CRhinoDoc& doc, XYZFrame& out) {
  if (!object) return false;
  if (GetFrame(object, out)) return true;
  if (IsBatchCacheActive()) return MakeDefaultFrame(doc, object, out, false);
  const CRhinoObject* current = object;
  return EnsureBasePoint(doc, object, out, current, false);
}

}  // namespace BasePointInterop
