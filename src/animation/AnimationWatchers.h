#pragma once
// The plug-in's five event watchers. The transform watchers only record: a
// user transform goes to the manager's pending external transforms
// (RecordExternalTransform) and to the idle queues (IdleQueues.h); they never
// change the document. The idle watcher runs the shell's idle step
// (ShellService::RunIdleStep), then the manager's idle work, then the
// shell's late idle work (ShellService::LateIdleStep). The history base-point watcher keeps the
// constraint, history-capture and Curl bookkeeping in step with commands and
// object edits, records the objects a user's copy adds and brings history
// outputs along the inputs the animation changed (HistoryAfterPoses.h); the morph-grip watcher queues selected morph controls.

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
  // The shell's idle step, the manager's, then the shell's late idle work.
  void Notify(const CParameter& param) override;
};

class CAnimationHistoryBasePointWatcher : public CRhinoEventWatcher {
 public:
  void OnCloseDocument(CRhinoDoc& doc) override;
  // The constraint work the idle step owes (a rebind an edit asked for, the
  // re-apply) is done before the file is written.
  void OnBeginSaveDocument(CRhinoDoc& doc, const wchar_t* filename, bool exportSelected) override;
  // An object added while a user's copy runs is one of its copies (IdleQueues.h).
  void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext& context) override;
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                    CRhinoCommand::result result) override;
  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject& newObject) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnUnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override;
};

class CAnimationMorphGripAutoSelectWatcher : public CRhinoEventWatcher {
 public:
  void OnSelectObject(CRhinoDoc& doc, const CRhinoObject& object) override;
  void OnSelectObjects(CRhinoDoc& doc, const std::vector<const CRhinoObject*>& objects) override;
};
