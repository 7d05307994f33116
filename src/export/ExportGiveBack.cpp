// The export's give-back of the scene and the standing record as the click
// found them.
#include "export/ExportGiveBack.h"

#include <optional>
#include <utility>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/StandingRecord.h"
#include "animation/UuidMaps.h"
#include "common/UndoRecordingPause.h"
#include "evaluation/EvaluationPass.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "rh_watcher.h"

namespace {

// The copy count of each user data an object (its geometry or its
// attributes) carries, by the data's id: every copy of an object counts one
// more, and a Save writes the counts.
using CopyCounts = std::vector<std::pair<ON_UUID, unsigned int>>;

CopyCounts CountsOf(const ON_Object* owner) {
  CopyCounts counts;
  if (owner)
    for (int i = 0; const ON_UserData* data = owner->UserDataAt(i); ++i)
      counts.emplace_back(data->m_userdata_uuid, data->m_userdata_copycount);
  return counts;
}

void SetCounts(const ON_Object* owner, const CopyCounts& counts) {
  if (!owner) return;
  for (const auto& [id, count] : counts)
    if (ON_UserData* data = owner->GetUserData(id)) data->m_userdata_copycount = count;
}

// One object as the click found it: the object itself, kept when the export
// first replaced it, and its attributes, kept when the export first changed
// them (a change of its attributes may come before its first replacement),
// each with the copy counts of its user data then: the object given back
// stands for the one the click found, not for a copy of it.
struct KeptObject {
  std::unique_ptr<CRhinoObject> object;
  CopyCounts geometryCounts;
  std::optional<ON_3dmObjectAttributes> attributes;
  CopyCounts attributeCounts;
};

}  // namespace

class ExportGiveBackScope::Keeper : public CRhinoEventWatcher {
 public:
  Keeper(AnimationManager& manager, CRhinoDoc& document) : manager(manager), document(document) {
    const StandingRecord& standing = manager.Pass().Standing();
    poses = standing.Applied().Sorted();
    changes = standing.HeldChanges();
    Register();
    Enable(true);
  }

  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject&) override {
    if (&doc != &document || !watching) return;
    KeptObject& one = kept[oldObject.Id()];
    if (!one.object) {
      one.object.reset(oldObject.DuplicateRhinoObject());
      one.geometryCounts = CountsOf(oldObject.Geometry());
    }
    KeepAttributes(one, oldObject.Attributes());
  }

  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override {
    if (&doc != &document || !watching) return;
    KeepAttributes(kept[object.Id()], oldAttributes);
  }

  void GiveBack() {
    watching = false;
    UnRegister();
    GiveObjectsBack();
    GiveRecordBack();
  }

 private:
  static void KeepAttributes(KeptObject& one, const CRhinoObjectAttributes& attributes) {
    if (one.attributes) return;
    one.attributes = attributes;
    one.attributeCounts = CountsOf(&attributes);
  }

  // Each object the export changed, exactly as it stood at the click: its
  // shape (with the base point it carries) and its attributes (its
  // visibility, a proxy's or its source's, and its user strings).
  void GiveObjectsBack() {
    const InternalTransformScope internal(&manager);
    const UndoRecordingPause engineOwn(document);
    bool replaced = false;
    // A cage's control first: the host deforms its captives to follow a new
    // shape of it, and each captive then takes its own shape back.
    for (const bool controls : {true, false})
      for (auto& [id, one] : kept) {
        const CRhinoObject* object = document.LookupObject(id);
        if (!object || object->IsDeleted() || (CRhinoMorphControl::Cast(object) != nullptr) != controls) continue;
        if (one.object && document.ReplaceObject(CRhinoObjRef(id), one.object.release(), true)) replaced = true;
        if (one.attributes) document.ModifyObjectAttributes(CRhinoObjRef(id), *one.attributes, false);
        if (const CRhinoObject* now = document.LookupObject(id)) {
          SetCounts(now->Geometry(), one.geometryCounts);
          SetCounts(&now->Attributes(), one.attributeCounts);
        }
      }
    // Previews drawn from the shapes the export left are stale.
    if (replaced && manager.GetBZ1PreviewMode() != 0) manager.InvalidateBZ1PreviewCache();
  }

  // The record as the click found it: the poses the last passes gave (the
  // seek back wrote its own), and every hand change that held, each over the
  // pose it followed, the objects already standing with it.
  void GiveRecordBack() {
    StandingRecord& standing = manager.Pass().Standing();
    for (const auto& [id, pose] : standing.Applied().Sorted())
      if (!poses.count(id)) standing.DropPose(id);
    for (const auto& [id, pose] : poses) standing.GiveBackPose(id, pose);
    for (const auto& [id, change] : changes) manager.GiveBackUserChange(id, change);
  }

  AnimationManager& manager;
  CRhinoDoc& document;
  bool watching = true;
  UuidMap<KeptObject> kept;
  UuidMap<AppliedPose> poses;
  UuidMap<UserChange> changes;
};

ExportGiveBackScope::ExportGiveBackScope(AnimationManager* manager, CRhinoDoc* document) {
  if (manager && document) keeper = std::make_unique<Keeper>(*manager, *document);
}

ExportGiveBackScope::~ExportGiveBackScope() {
  if (keeper) keeper->GiveBack();
}
