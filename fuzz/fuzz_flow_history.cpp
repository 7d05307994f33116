// libFuzzer target: the history replays of FL1 and FL2 fed damaged records,
// as a document file may hold them. The bytes pick, per record: the command,
// its version, what each of the three references names (the input box, the
// source or target line, a point, a deleted object, an id of nothing, the
// result itself, or no value at all) and whether each flag is stored and
// its value. A replay either refuses, or gives every pair a replacement of
// the kind it replaces (or none), never the input or any document object.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "deform_commands/FlowCommands.h"
#include "rhinoSdk.h"

namespace {

class FlowFuzzBytes {
 public:
  FlowFuzzBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0u; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

ON_NurbsCurve FuzzLine(const ON_3dPoint& a, const ON_3dPoint& b) {
  ON_NurbsCurve c;
  c.CreateLine(ON_Line(a, b));
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
  FlowFuzzBytes bytes(data, size);
  CRhinoDoc doc;
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(2, 9, 0), ON_3dPoint(3, 11, 1))));
  const CRhinoObject* input = doc.AddBrepObject(*box);
  const CRhinoObject* source = doc.AddCurveObject(FuzzLine(ON_3dPoint(0, 10, 0), ON_3dPoint(10, 10, (double)(bytes.Next() % 4))));
  const CRhinoObject* target = doc.AddCurveObject(FuzzLine(ON_3dPoint(0, 0, 0), ON_3dPoint(bytes.Next() % 2 ? -20 : 20, 0, 0)));
  const CRhinoObject* point = doc.AddPointObject(ON_3dPoint(1, 2, 3));
  const CRhinoObject* gone = doc.AddCurveObject(FuzzLine(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
  const ON_UUID goneId = gone->Id();
  doc.DeleteObject(CRhinoObjRef(gone));
  // The result: a box or, to test kind checks, a point or a curve.
  const unsigned resultKind = bytes.Next() % 3;
  const CRhinoObject* result = resultKind == 0 ? static_cast<const CRhinoObject*>(doc.AddBrepObject(*box))
                               : resultKind == 1 ? static_cast<const CRhinoObject*>(doc.AddPointObject(ON_3dPoint(5, 5, 5)))
                                                 : static_cast<const CRhinoObject*>(doc.AddCurveObject(FuzzLine(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 3, 0))));
  if (!input || !source || !target || !point || !result) __builtin_trap();

  ON_HistoryRecord record;
  record.m_record_id = ON_CreateUuid();
  const bool fl1 = bytes.Next() % 2 == 0;
  CRhinoCommand& command = fl1 ? FL1Command() : FL2Command();
  record.m_command_id = command.CommandUUID();
  const unsigned versionPick = bytes.Next() % 3;
  record.m_version = versionPick == 0 ? (fl1 ? 20260210 : 20260216) : versionPick == 1 ? 1 : (int)(bytes.Next() * 7919u);
  const ON_UUID choices[] = {input->Id(), source->Id(), target->Id(), point->Id(), goneId, ON_CreateUuid(), result->Id()};
  const ON_UUID usual[] = {input->Id(), source->Id(), target->Id()};
  for (int value = 1; value <= 3; ++value) {
    const unsigned pick = bytes.Next() % 10;
    if (pick == 9) continue;  // the reference is missing
    record.SetUuidValue(value, pick < 7 ? choices[pick] : usual[value - 1]);
  }
  for (int value = 4; value <= 6; ++value) {
    const unsigned flag = bytes.Next() % 4;
    if (flag == 3) continue;
    if (flag == 2)
      record.SetIntValue(value, 1);  // a value of another kind
    else
      record.SetBoolValue(value, flag == 1);
  }
  record.m_bCopyOnReplaceObject = bytes.Next() % 2 == 0;
  record.AddDescendant(result->Id());
  if (!doc.HistoryRecordTable().AddRecord(record)) return 0;
  const CRhinoHistoryRecord* stored = doc.HistoryRecordTable().FindRecord(record.m_record_id);
  if (!stored) __builtin_trap();

  CRhinoObjectPairArray pairs;
  pairs.emplace_back();
  pairs[0].m_object[0] = result;
  const bool ok = command.ReplayHistory(*stored, pairs);
  std::unique_ptr<const CRhinoObject> made(pairs[0].m_object[1]);
  if (!made) return 0;
  if (!ok) __builtin_trap();  // a refused replay leaves no replacement
  const CRhinoObject* existing = pairs[0].m_object[0];
  if (!existing || made->Document() || !made->Geometry() || made.get() == input || made.get() == existing) __builtin_trap();
  if (made->ObjectType() != existing->ObjectType()) __builtin_trap();
  if (made->Geometry() == input->Geometry()) __builtin_trap();
  return 0;
}
