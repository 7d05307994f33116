// The document's objects as a reading found them, given back exactly.
#include "evaluation/ObjectsAsFound.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "animation/AnimationManager.h"
#include "animation/MorphState.h"
#include "animation/ConstraintService.h"
#include "animation/StoredOriginals.h"
#include "animation/UuidMaps.h"
#include "common/UndoRecordingPause.h"
#include "evaluation/HistoryUpdate.h"
#include "evaluation/ShapeReplay.h"
#include "rh_doc.h"
#include "rh_grips.h"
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

// One object as the start found it: the object itself, kept when it was
// first replaced, and its attributes, kept when they were first changed (a
// change of its attributes may come before its first replacement), each
// with the copy counts of its user data then: the object given back stands
// for the one the start found, not for a copy of it.
struct KeptObject {
  std::unique_ptr<CRhinoObject> object;
  CopyCounts geometryCounts;
  std::optional<ON_3dmObjectAttributes> attributes;
  CopyCounts attributeCounts;
};

}  // namespace

class ObjectsAsFound::Watcher : public CRhinoEventWatcher {
 public:
  Watcher(AnimationManager& manager, CRhinoDoc& document)
      : manager(manager), document(document), originals(manager.Originals()) {
    Register();
    Enable(true);
  }
  // An object added while watching is the command's own: nothing of it was
  // found, so nothing of it is kept or given back.
  void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) override {
    if (&doc == &document && watching) added.insert(object.Id());
  }

  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject&) override {
    if (&doc == &document && replaying) replayed.push_back(oldObject.Id());
    if (&doc != &document || !watching || added.count(oldObject.Id())) return;
    KeptObject& one = kept[oldObject.Id()];
    if (!one.object) {
      one.object.reset(oldObject.DuplicateRhinoObject());
      one.geometryCounts = CountsOf(oldObject.Geometry());
    }
    KeepAttributes(one, oldObject.Attributes());
  }

  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override {
    if (&doc != &document || !watching || added.count(object.Id())) return;
    KeepAttributes(kept[object.Id()], oldAttributes);
  }

  std::vector<ON_UUID> MovedApart(double tolerance) const {
    std::vector<ON_UUID> moved;
    for (const auto& [id, one] : kept) {
      const CRhinoObject* now = document.LookupObject(id);
      if (!one.object || !one.object->Geometry() || !now || now->IsDeleted() || !now->Geometry()) continue;
      const ON_BoundingBox was = one.object->Geometry()->BoundingBox(), is = now->Geometry()->BoundingBox();
      if (was.IsValid() != is.IsValid()) {
        moved.push_back(id);
        continue;
      }
      if (!was.IsValid()) continue;
      const double within =
          tolerance * std::max({1.0, was.Diagonal().Length(), was.Center().DistanceTo(ON_3dPoint::Origin)});
      if (was.m_min.DistanceTo(is.m_min) > within || was.m_max.DistanceTo(is.m_max) > within) moved.push_back(id);
    }
    return moved;
  }

  const ON_Geometry* FoundShape(const ON_UUID& id) const {
    if (!watching) return nullptr;
    const auto one = kept.find(id);
    return one != kept.end() && one->second.object ? one->second.object->Geometry() : nullptr;
  }

  void GiveBack(const UuidSet& leave) {
    if (!watching) return;
    watching = false;
    const InternalTransformScope internal(&manager);
    const UndoRecordingPause engineOwn(document);
    std::vector<ON_UUID> all;
    for (const auto& entry : kept)
      if (!leave.count(entry.first)) all.push_back(entry.first);
    bool replaced = PutBack(all);
    // The constraint passes' cache holds where the reading's last pass left
    // the objects, not where they stand now: the next pass would take a
    // follower put back for one the user moved, and let it lead from there
    // instead of following its drivers (the moves no pass has led yet, which
    // the reading keeps, still lead it).
    if (!all.empty()) Constraints().InvalidateApplyCache(document);
    // A proxy's and its source's visibility put back as found (hidden at
    // rest, as a document saved after a Stop holds them) is not what the
    // reading's last switch left: the switch takes its standing from them,
    // or the proxy would never stand in for its source again (nor would a
    // proxy the user hid stay hidden through the next pass).
    if (!all.empty()) manager.ReadProxyStandingFrom(document);
    // An input of the host's history given back is one its records take for
    // changed: the host would make their outputs again in the next command,
    // inside the user's undo step. So they are made again now, as the
    // plug-in's own change, and each output they replaced given back in
    // turn (an output that is an input of a further record once more).
    // While the user keeps the host from updating, nothing is made again.
    const int rounds = document.HistoryManager().HistoryUpdateEnabled() ? kHistoryRounds : 0;
    for (int round = 0; round < rounds; ++round) {
      replayed.clear();
      replaying = true;
      RunHistoryUpdate(document, true);
      replaying = false;
      std::vector<ON_UUID> again;
      for (const ON_UUID& id : replayed)
        if (kept.count(id) && !leave.count(id)) again.push_back(id);
      if (again.empty()) break;
      replaced = PutBack(again) || replaced;
    }
    UnRegister();
    // The rest shapes as the start found them: a reset forgets them and the
    // next pass keeps each again as a copy of the rest (its user data one
    // copy further on), or keeps one the start had none of. Those of the
    // objects left as the command made them, and of those it added, stay as
    // it made them.
    if (leave.empty() && added.empty()) {
      manager.Originals() = originals;
    } else {
      StoredOriginals given = originals;
      const StoredOriginals& now = manager.Originals();
      for (const UuidSet* own : {&leave, static_cast<const UuidSet*>(&added)})
        for (const ON_UUID& id : *own) {
          given.Geometry().erase(id);
          given.DisplayMeshes().erase(id);
          if (const auto g = now.Geometry().find(id); g != now.Geometry().end()) given.Set(id, g->second);
        }
      manager.Originals() = std::move(given);
    }
    // Previews drawn from the shapes the reading left are stale.
    if (replaced && manager.GetBZ1PreviewMode() != 0) manager.InvalidateBZ1PreviewCache();
  }

  const UuidSet& Added() const { return added; }

 private:
  // How many times the history's outputs are made again and given back: a
  // chain of records as deep as this.
  static constexpr int kHistoryRounds = 8;

  // Puts the objects back as kept, a cage's control before its captives,
  // which the host deforms to follow it, and each captive then takes its own
  // shape back. A captive K keyed that is not put back (a source a proxy
  // bake left hidden) stands at its keys' shape, where the command left it:
  // the host's deformation of it from its control put back is no pose of
  // its, and the next pass would not undo it. True when some shape was put
  // back.
  bool PutBack(const std::vector<ON_UUID>& ids) {
    bool replaced = false;
    std::vector<ON_UUID> ordered = ids;
    PutMorphControlsFirst(document, ordered.begin(), ordered.end(), [](const ON_UUID& id) { return id; });
    std::vector<const CRhinoObject*> controls;
    for (const ON_UUID& id : ordered) controls.push_back(document.LookupObject(id));
    const KeyedCaptivesKept keyedLeft(manager, document, controls, UuidSet(ordered.begin(), ordered.end()));
    for (const ON_UUID& id : ordered) {
      KeptObject& one = kept.at(id);
      const CRhinoObject* object = document.LookupObject(id);
      if (!object || object->IsDeleted()) continue;
      if (one.object && document.ReplaceObject(CRhinoObjRef(id), one.object->DuplicateRhinoObject(), true))
        replaced = true;
      if (one.attributes) document.ModifyObjectAttributes(CRhinoObjRef(id), *one.attributes, false);
      if (const CRhinoObject* now = document.LookupObject(id)) {
        SetCounts(now->Geometry(), one.geometryCounts);
        SetCounts(&now->Attributes(), one.attributeCounts);
      }
    }
    return replaced;
  }

  static void KeepAttributes(KeptObject& one, const CRhinoObjectAttributes& attributes) {
    if (one.attributes) return;
    one.attributes = attributes;
    one.attributeCounts = CountsOf(&attributes);
  }

  AnimationManager& manager;
  CRhinoDoc& document;
  bool watching = true;
  UuidMap<KeptObject> kept;
  UuidSet added;
  // The objects the history's update replaced while the give-back ran it.
  bool replaying = false;
  std::vector<ON_UUID> replayed;
  StoredOriginals originals;
};

ObjectsAsFound::ObjectsAsFound(AnimationManager& manager, CRhinoDoc& document)
    : watcher(std::make_unique<Watcher>(manager, document)) {}

ObjectsAsFound::~ObjectsAsFound() = default;

std::vector<ON_UUID> ObjectsAsFound::MovedApart(double tolerance) const { return watcher->MovedApart(tolerance); }

const ON_Geometry* ObjectsAsFound::FoundShape(const ON_UUID& id) const { return watcher->FoundShape(id); }

const UuidSet& ObjectsAsFound::Added() const { return watcher->Added(); }

void ObjectsAsFound::GiveBack() { watcher->GiveBack({}); }

void ObjectsAsFound::GiveBackAllBut(const UuidSet& leave) { watcher->GiveBack(leave); }
