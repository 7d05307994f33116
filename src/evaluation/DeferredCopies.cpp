/*
 * Works off the stored inverse transforms: each is taken out of the manager's map, tested and
 * applied to its object, and the carried frame is written only after a successful move.
 */
#include "evaluation/DeferredCopies.h"

#include <vector>

#include "animation/AnimationManager.h"
#include "evaluation/FrameHelpers.h"
#include "xyz/BasePointInterop.h"
#include "rh_doc.h"

namespace {
constexpr double kIdentityTolerance = 2.3283064365386963e-10;  // 2^-32
}

void ApplyDeferredCopyTransforms(AnimationManager& manager, CRhinoDoc& doc) {
  UuidMap<DeferredCopyTransform>& records = manager.DeferredCopies().Records();
  if (records.empty()) return;
  // Taken first: a move may reach a watcher that records again.
  const UuidMap<DeferredCopyTransform> taken = records;
  for (const auto& [id, record] : taken) {
    // Erased before the tests, so a failed move is not retried; a record a watcher adds for this
    // id during the move stays for the next call.
    records.erase(id);
    if (!record.valid || !record.inverse.IsValid() || record.inverse.IsIdentity(kIdentityTolerance)) continue;
    if (!manager.IsDrivenByGroupController(doc, id)) continue;
    if (!TransformDocumentObject(doc, id, record.inverse)) continue;
    if (record.hasFrame && record.frame.hasPoint && record.frame.point.IsValid())
      BasePointInterop::WriteFrameAttributes(doc, id, record.frame);
  }
}
