#pragma once
// The plug-in's five event watchers. The idle watcher runs the plug-in's idle
// step on every idle pass; the others record nothing yet (their queues come
// with the manager's watcher work).
#include "rhinoSdk.h"

class CAnimationTransformWatcher : public CRhinoOnTransformObject {
 public:
  explicit CAnimationTransformWatcher(const ON_UUID& plugInId) : CRhinoOnTransformObject(plugInId) {}
  void Notify(const CParameters& params) override;
};

class CAnimationAfterTransformWatcher : public CRhinoAfterTransformObject {
 public:
  explicit CAnimationAfterTransformWatcher(const ON_UUID& plugInId) : CRhinoAfterTransformObject(plugInId) {}
  void Notify(const CParameters& params) override;
};

class CAnimationIdleWatcher : public CRhinoIsIdle {
 public:
  explicit CAnimationIdleWatcher(const ON_UUID& plugInId) : CRhinoIsIdle(plugInId) {}
  void Notify(const CParameter& param) override;
};

class CAnimationHistoryBasePointWatcher : public CRhinoEventWatcher {};

class CAnimationMorphGripAutoSelectWatcher : public CRhinoEventWatcher {};
