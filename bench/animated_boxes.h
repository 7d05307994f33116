#pragma once
// The playback benchmarks' scene: unit boxes on a 100-wide grid, each on its
// own quaternion-key track of `keys` keys over [0, duration] that move and
// turn it about its centre.
#include <memory>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "on_brep.h"
#include "rh_doc.h"
#include "rh_object.h"

inline void AddAnimatedBoxes(CRhinoDoc& doc, AnimationManager& manager, int count, int keys, double duration) {
  for (int i = 0; i < count; ++i) {
    const ON_3dPoint corner(2.0 * (i % 100), 2.0 * (i / 100), 0);
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
    const ON_UUID id = doc.AddBrepObject(*brep)->Id();
    AnimationTrack* t = manager.GetOrCreateTrack(id, TrackType::QuaternionKey);
    const ON_3dPoint pivot = corner + ON_3dVector(0.5, 0.5, 0.5);
    t->SetPivot(pivot);
    std::vector<QuaternionKeyframe> frames;
    for (int k = 0; k < keys; ++k) {
      QuaternionKeyframe q;
      q.time = duration * k / (keys - 1);
      q.position = pivot + ON_3dVector(0.3 * k, 0.1 * (k % 3), 0.2 * (k % 2));
      q.rotation = ON_Quaternion::Rotation(0.4 * k, ON_3dVector(0, 0, 1));
      frames.push_back(q);
    }
    t->SetQuaternionKeys(frames);
  }
}
