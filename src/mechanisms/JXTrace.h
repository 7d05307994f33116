#pragma once
// The mechanism engine explains its decisions on the command line when a
// developer sets VORLANE_JX_TRACE: level 1 prints the topology line of each
// pin edit and the solver's summary lines, level 2 also every stage result.
// The level is read once per process.
#include <map>

#include "common/DiagnosticChannels.h"
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;

namespace vorlane::mechanisms {

// 0 off, 1 summary, 2 verbose; the switchboard's JXTrace channel, read from
// the environment on first use.
inline int JXTraceLevel() { return DiagLevel(Diag::JXTrace); }
inline bool JXTraceOn() { return JXTraceLevel() >= 1; }

// Upper-case hexadecimal without braces.
ON_wString FormatUuid(const ON_UUID& id);
// "(nil)", else the live object's name, else FormatUuid.
ON_wString ObjectLabel(const CRhinoDoc& doc, const ON_UUID& id);

// The stage that last moved an object within one solve.
struct JXTraceRecord {
  ON_UUID by = ON_nil_uuid;
  ON_UUID anchor = ON_nil_uuid;
  int pass = -1;
  ON_wString stage;
  double score = 0;
};

// One solve's trace: its flags and its last-writer map.
class JXStageTrace {
 public:
  JXStageTrace(bool on, bool verbose) : m_on(on), m_verbose(on && verbose) {}
  bool On() const { return m_on; }
  // Prints the stage line when verbose; records the writer unless the stage is a skip.
  void TraceStage(int pass, const wchar_t* stage, const ON_UUID& objectId, const ON_UUID& byId, const ON_UUID& anchorId,
                  double score, const wchar_t* detail);
  const JXTraceRecord* Find(const ON_UUID& objectId) const;

 private:
  bool m_on;
  bool m_verbose;
  std::map<ON_UUID, JXTraceRecord, ON_UuidByteLess> m_records;
};

}  // namespace vorlane::mechanisms
