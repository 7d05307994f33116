#pragma once
// The plug-in's five event watchers. The idle watcher runs the idle step that
// the plug-in gives it on every idle pass; the others record nothing yet
// (their queues come with the manager's watcher work).
#include <functional>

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
  CAnimationIdleWatcher(const ON_UUID& plugInId, std::function<void()> idleStep)
      : CRhinoIsIdle(plugInId), m_idleStep(std::move(idleStep)) {}
  void Notify(const CParameter& param) override;

 private:
  std::function<void()> m_idleStep;
};

class CAnimationHistoryBasePointWatcher : public CRhinoEventWatcher {};

class CAnimationMorphGripAutoSelectWatcher : public CRhinoEventWatcher {};
