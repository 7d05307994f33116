#include "mechanisms/JXTrace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rhinoSdk.h"

namespace vorlane::mechanisms {

int JXTraceLevelOf(const char* value) {
  if (!value) return 0;
  std::string text(value);
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  text = text.substr(start);
  if (text.empty()) return 0;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"2", "FULL", "VERBOSE"})
    if (text == word) return 2;
  for (const char* word : {"1", "TRUE", "ON", "YES", "COMPACT", "SUMMARY"})
    if (text == word) return 1;
  for (const char* word : {"0", "FALSE", "OFF", "NO"})
    if (text == word) return 0;
  // Leading digits as an integer, as the platform's wide atoi reads them.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  return n >= 2 ? 2 : n == 1 ? 1 : 0;
}

int JXTraceLevel() {
  static const int level = JXTraceLevelOf(std::getenv("VORLANE_JX_TRACE"));
  return level;
}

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

void JXStageTrace::TraceStage(int pass, const wchar_t* stage, const ON_UUID& objectId, const ON_UUID& byId,
                              const ON_UUID& anchorId, double score, const wchar_t* detail) {
  if (!m_on || ON_UuidIsNil(objectId)) return;
  const wchar_t* stageText = stage && *stage ? stage : L"-";
  if (m_verbose)
    RhinoApp().Print(L"[JXTrace] pass=%d stage=%ls obj=%ls by=%ls anchor=%ls score=%.6g detail=%ls\n", pass, stageText,
                     static_cast<const wchar_t*>(FormatUuid(objectId)), static_cast<const wchar_t*>(FormatUuid(byId)),
                     static_cast<const wchar_t*>(FormatUuid(anchorId)), score, detail && *detail ? detail : L"-");
  if (stage && std::wcsstr(stage, L"skip")) return;
  m_records[objectId] = JXTraceRecord{byId, anchorId, pass, stageText, score};
}

const JXTraceRecord* JXStageTrace::Find(const ON_UUID& objectId) const {
  const auto found = m_records.find(objectId);
  return found == m_records.end() ? nullptr : &found->second;
}

}  // namespace vorlane::mechanisms
