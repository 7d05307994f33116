#pragma once
// Whether the user had suspended the constraints' application before an XYZ
// command began (not the command's own suspension of it): the constraint
// engine answers, a sibling the XYZ commands do not link, so the shell
// registers the answer at load (ServiceSlot). Until then the answer is "no",
// and a ConstraintSuspendScope suspends and resumes.
#include "common/ServiceSlot.h"

class CRhinoDoc;

class ApplySuspensionService {
 public:
  virtual ~ApplySuspensionService() = default;
  virtual bool WasApplySuspendedBeforeCommand(const CRhinoDoc& doc) { return false; }
};

inline ApplySuspensionService& ApplySuspension() { return ServiceSlot<ApplySuspensionService>::Get(); }
