#include "xyz/EnsureBasePoint.h"

#include <algorithm>
#include <utility>
#include <vector>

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

bool IsSelectableByScript(const CRhinoDoc& doc, const CRhinoObject& object) {
  if (object.IsDeleted() || object.IsHidden() || object.IsLocked()) return false;
  const int index = object.Attributes().m_layer_index;
  if (index < 0 || index >= doc.m_layer_table.LayerCount()) return true;
  const ON_Layer& layer = doc.m_layer_table[index];
  return layer.m_visible && !layer.m_locked;
}

namespace {

bool SameFrame(const XYZFrame& a, const XYZFrame& b) {
  if (a.hasPoint != b.hasPoint || a.hasFrame != b.hasFrame || a.hasExtents != b.hasExtents) return false;
  if (a.hasPoint && !(a.point == b.point)) return false;
  if (a.hasFrame && !(a.frame.origin == b.frame.origin && a.frame.xaxis == b.frame.xaxis &&
                      a.frame.yaxis == b.frame.yaxis && a.frame.zaxis == b.frame.zaxis))
    return false;
  return !a.hasExtents || a.extents == b.extents;
}

// The other members of the object's top group that hold a base point, with
// the frame each holds: the command gives a grouped object its group's
// centre and writes it to every member, but only the object asked for is
// meant. A member's base point is its own track's pivot and frame, or the
// frame a constraint places it by, which the pass reads where it knows no
// pose of the member (after a Stop, after an Open), so each member gets its
// own back, in both stored forms.
class OtherMembersBasePointsKept {
 public:
  OtherMembersBasePointsKept(CRhinoDoc& doc, const CRhinoObject& object) : m_doc(doc) {
    const int group = object.Attributes().TopGroup();
    if (group < 0 || group >= doc.GroupTable().GroupCount() || doc.GroupTable()[group].IsDeleted()) return;
    std::vector<const CRhinoObject*> members;
    doc.GroupTable().GroupMembers(group, members);
    for (const CRhinoObject* member : members) {
      if (!member || member->IsDeleted() || ON_UuidCompare(member->Id(), object.Id()) == 0) continue;
      XYZFrame held;
      if (BasePointInterop::GetFrame(member, held) && held.hasPoint) m_kept.emplace_back(member->Id(), held);
    }
  }
  ~OtherMembersBasePointsKept() {
    for (const auto& [id, frame] : m_kept) {
      const CRhinoObject* now = m_doc.LookupObject(id);
      if (!now || now->IsDeleted()) continue;
      XYZFrame after;
      if (!BasePointInterop::GetFrame(now, after) || !SameFrame(after, frame))
        BasePointInterop::WriteFrame(m_doc, id, frame);
    }
  }
  OtherMembersBasePointsKept(const OtherMembersBasePointsKept&) = delete;
  OtherMembersBasePointsKept& operator=(const OtherMembersBasePointsKept&) = delete;

 private:
  CRhinoDoc& m_doc;
  std::vector<std::pair<ON_UUID, XYZFrame>> m_kept;
};

}  // namespace

bool RunSetBasePointScript(CRhinoDoc& doc, const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId) || IsHistoryAntecedent(doc, objectId)) return false;
  const CRhinoObject* object = doc.LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  const OtherMembersBasePointsKept othersKept(doc, *object);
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

namespace {

// What EnsureBasePoint records of the object before a command or a history
// update can replace it, to find its stand-in afterwards.
struct ObjectFacts {
  ON_UUID id = ON_nil_uuid;
  bool hasHistory = false;
  ON_UUID historyRecordId = ON_nil_uuid;
  int layerIndex = -1;
  ON_wString name;
  int objectType = 0;
};

ObjectFacts RecordFacts(const CRhinoObject& object) {
  ObjectFacts facts;
  facts.id = object.Id();
  if (const CRhinoHistoryRecord* record = object.HistoryRecord()) {
    facts.hasHistory = true;
    facts.historyRecordId = record->HistoryRecordId();
  }
  facts.layerIndex = object.Attributes().m_layer_index;
  facts.name = object.Attributes().m_name;
  facts.objectType = (int)object.ObjectType();
  return facts;
}

// The history descendants of the document, made again with the command
// window's output discarded.
void UpdateDescendantsQuietly(CRhinoDoc& doc) {
  CRhinoHistoryManager* history = RhinoHistoryManager(doc);
  if (!history) return;
  QuietCommandOutputScope quiet;
  history->UpdateDescendants();
}

// The object by id; else, when it is gone, its history stand-in; else null.
const CRhinoObject* CurrentObject(CRhinoDoc& doc, const ObjectFacts& facts) {
  const CRhinoObject* now = doc.LookupObject(facts.id);
  if (now && !now->IsDeleted()) return now;
  if (!ON_UuidIsNil(facts.historyRecordId))
    if (const CRhinoObject* replacement =
            FindHistoryReplacement(doc, facts.historyRecordId, facts.layerIndex, facts.name, facts.objectType))
      return replacement;
  return now;
}

// On hosts before version 8 a history-driven object's stored base point can
// lag behind its geometry after a history update: when it lies away from
// the box centre, XYZSetBasePoint is run again and the frame read anew.
void RepairHistoryBasePoint(CRhinoDoc& doc, const CRhinoObject* object, const ObjectFacts& facts, bool driveTopGroup,
                            XYZFrame& frame, const CRhinoObject*& current) {
  if (!facts.hasHistory || driveTopGroup || ON_UuidIsNil(facts.id) || BasePointInterop::IsBatchCacheActive() ||
      RhinoApp().ExeVersion() >= 8 || !frame.hasPoint || !frame.point.IsValid())
    return;
  XYZFrame fallback;
  BasePointInterop::MakeDefaultFrame(doc, object, fallback, false);
  if (!fallback.point.IsValid()) return;
  const double tolerance = std::max(1e-6, 0.25 * std::max(0.0, doc.AbsoluteTolerance()));
  if (fallback.point.DistanceTo(frame.point) <= tolerance) return;
  if (!RunSetBasePointScript(doc, facts.id)) return;
  UpdateDescendantsQuietly(doc);
  const CRhinoObject* now = CurrentObject(doc, facts);
  current = now ? now : object;
  XYZFrame read;
  if (now && BasePointInterop::GetFrame(now, read) && read.hasPoint) frame = read;
}

}  // namespace

bool IsHistoryAntecedent(CRhinoDoc& doc, const ON_UUID& objectId) {
  if (ON_UuidIsNil(objectId)) return false;
  for (const CRhinoHistoryRecord* record : doc.HistoryRecordTable().RecordsOfAntecedent(objectId))
    for (const ON_UUID& descendant : record->m_descendants) {
      const CRhinoObject* object = doc.LookupObject(descendant);
      if (object && !object->IsDeleted()) return true;
    }
  return false;
}

const CRhinoObject* FindHistoryReplacement(CRhinoDoc& doc, const ON_UUID& historyRecordId, int layerIndex,
                                           const ON_wString& name, int objectType) {
  if (ON_UuidIsNil(historyRecordId)) return nullptr;
  const CRhinoObject* best = nullptr;
  int bestScore = -1;
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    const CRhinoHistoryRecord* record = object->HistoryRecord();
    if (object->IsDeleted() || !record || record->HistoryRecordId() != historyRecordId) continue;
    int score = 0;
    if (object->Attributes().m_layer_index == layerIndex) score += 10;
    if (!name.IsEmpty() && object->Attributes().m_name == name) score += 5;
    if ((int)object->ObjectType() == objectType) score += 1;
    if (score > bestScore) {
      best = object;
      bestScore = score;
    }
  }
  return best;
}

namespace BasePointInterop {

bool EnsureBasePoint(CRhinoDoc& doc, const CRhinoObject* object, XYZFrame& out, const CRhinoObject*& current,
                     bool driveTopGroup) {
  current = object;
  if (!object) return false;
  const ObjectFacts facts = RecordFacts(*object);
  const ON_UUID id = facts.id;
  const bool nilId = ON_UuidIsNil(id);
  auto groupStep = [&](const XYZFrame& frame) {
    if (driveTopGroup && frame.hasPoint && frame.point.IsValid()) PropagateFrameToTopGroup(doc, object, frame);
  };

  XYZFrame frame;
  if (GetFrameFromAttributes(object, frame)) {
    RepairHistoryBasePoint(doc, object, facts, driveTopGroup, frame, current);
    out = frame;
    if (!IsBatchCacheActive() && !nilId) UpdateFrameUserData(doc, id, frame);
    groupStep(frame);
    return true;
  }
  frame = XYZFrame();
  if (GetFrameFromUserData(object, frame)) {
    RepairHistoryBasePoint(doc, object, facts, driveTopGroup, frame, current);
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
  if (object->ObjectType() == ON::instance_reference && !nilId && !DiagOn(Diag::XyzAllowBlockCommand))
    return WriteDefaultFrame(doc, object, out, driveTopGroup);
  if (nilId) return false;
  // Objects in a construction-history chain get the default frame: running
  // a command on a parent would rebuild its children, and newer hosts
  // rebuild a child's own base point with it.
  if (IsHistoryAntecedent(doc, id)) return WriteDefaultFrame(doc, object, out, driveTopGroup);
  if (facts.hasHistory && RhinoApp().ExeVersion() >= 8) return WriteDefaultFrame(doc, object, out, driveTopGroup);
  // The command acts on the selection, which cannot hold this object.
  if (!object->IsDeleted() && !IsSelectableByScript(doc, *object))
    return WriteDefaultFrame(doc, object, out, driveTopGroup);
  if (!RunSetBasePointScript(doc, id)) return false;
  if (facts.hasHistory) UpdateDescendantsQuietly(doc);
  const CRhinoObject* now = CurrentObject(doc, facts);
  if (now) current = now;
  XYZFrame read;
  if (now && !now->IsDeleted() && GetFrame(now, read) && read.hasPoint) {
    out = read;
    // The command wrote the object asked for alone; the group is written as
    // the other ways of making a base point write it.
    if (driveTopGroup) PropagateFrameToTopGroup(doc, now, read);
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
