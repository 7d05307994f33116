/*
 * Formats ids for report lines and remembers which stage last moved each object during a solve.
 * TraceStage fills the map that Find reads, and tracing that is off leaves it empty.
 */
#include "mechanisms/JXTrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rhinoSdk.h"

namespace vorlane::mechanisms {

ON_wString FormatUuid(const ON_UUID& id) {
  ON_wString text;
  text.Format(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(id.Data1),
              static_cast<unsigned>(id.Data2), static_cast<unsigned>(id.Data3), id.Data4[0], id.Data4[1], id.Data4[2],
              id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

ON_wString ObjectLabel(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return L"(nil)";
  const CRhinoObject* object = doc.LookupObject(id);
  if (object && !object->IsDeleted() && !object->Attributes().m_name.IsEmpty()) return object->Attributes().m_name;
  return FormatUuid(id);
}

// Printing needs the verbose flag, but recording needs only m_on, so Find also works at the
// summary level. A nil object is ignored.
void JXStageTrace::TraceStage(int pass, const wchar_t* stage, const ON_UUID& objectId, const ON_UUID& byId,
                              const ON_UUID& anchorId, double score, const wchar_t* detail) {
  if (!m_on || ON_UuidIsNil(objectId)) return;
  const wchar_t* stageText = stage && *stage ? stage : L"-";
  if (m_verbose)
    RhinoApp().Print(L"[JXTrace] pass=%d stage=%ls obj=%ls by=%ls anchor=%ls score=%.6g detail=%ls\n", pass, stageText,
                     static_cast<const wchar_t*>(FormatUuid(objectId)), static_cast<const wchar_t*>(FormatUuid(byId)),
                     static_cast<const wchar_t*>(FormatUuid(anchorId)), score, detail && *detail ? detail : L"-");
  // Tested after printing, so a verbose trace shows skipped stages without letting them replace
  // the last real move.
  if (stage && std::wcsstr(stage, L"skip")) return;
  m_records[objectId] = JXTraceRecord{byId, anchorId, pass, stageText, score};
}

// The pointer leads into m_records, so a later TraceStage for the same object changes what it
// shows.
const JXTraceRecord* JXStageTrace::Find(const ON_UUID& objectId) const {
  const auto found = m_records.find(objectId);
  return found == m_records.end() ? nullptr : &found->second;
}

}  // namespace vorlane::mechanisms
