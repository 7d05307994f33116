/*
 * Copies group and object data out of the document into a plain record. The group table goes
 * first, because ExistingGroups filters against it; then a walk over the document's objects
 * gathers proxies' groups by source id, and a last pass looks up each baked object by its own id.
 */
#include "export/AbcSceneRecord.h"

#include <algorithm>
#include <cstring>

#include "rhinoSdk.h"
#include "common/ProxyLink.h"

// Hash and equality both work on the raw bytes, so ids that compare equal hash alike.
std::size_t AbcUuidHash::operator()(const ON_UUID& id) const {
  std::uint64_t h = 1469598103934665603ULL;
  const auto* p = reinterpret_cast<const unsigned char*>(&id);
  for (int i = 0; i < 16; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return static_cast<std::size_t>(h);
}

bool AbcUuidEqual::operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }

namespace {

std::vector<int> ExistingGroups(const AbcSceneRecord& scene, const CRhinoObjectAttributes& attributes) {
  std::vector<int> out;
  for (int g : attributes.Groups())
    if (scene.GroupExists(g)) out.push_back(g);
  return out;
}

}  // namespace

AbcSceneRecord CaptureExportScene(const CRhinoDoc* doc, const AbcExportBake& bake) {
  AbcSceneRecord scene;
  if (!doc) return scene;
  scene.hasDocument = true;
  CRhinoDoc& document = const_cast<CRhinoDoc&>(*doc);
  const CRhinoGroupTable& table = document.GroupTable();
  scene.groups.resize(static_cast<size_t>(std::max(0, table.GroupCount())));
  for (int g = 0; g < table.GroupCount(); ++g) {
    const CRhinoGroup& group = table[g];
    // Deleted groups keep their slot, so a position here is still the document's group index.
    scene.groups[static_cast<size_t>(g)] = {group.Name(), !group.IsDeleted()};
  }
  // Proxies name their source in a user string; hidden ones are not visited.
  CRhinoObjectIterator it(document, CRhinoObjectIterator::normal_or_locked_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted()) continue;
    const ON_UUID source = ReadProxyLink(object->Attributes(), object->Id());
    if (ON_UuidIsNil(source) || object->Attributes().Groups().empty()) continue;
    ProxyGroupInfo& info = scene.proxyGroups[source];
    // With several proxies of one source the last visited sets topGroup, while groups collects the
    // union: existing groups 1, 2 and then 2, 3 give 1, 2, 3.
    info.topGroup = object->Attributes().TopGroup();
    for (int g : ExistingGroups(scene, object->Attributes()))
      if (std::find(info.groups.begin(), info.groups.end(), g) == info.groups.end()) info.groups.push_back(g);
  }
  for (int i = 0; i < bake.objects.Count(); ++i) {
    const ON_UUID& id = bake.objects[i].id;
    const CRhinoObject* object = document.LookupObject(id);
    // An object that is not found gets no entry, so a lookup by its id must allow for a miss.
    if (!object || object->IsDeleted()) continue;
    AbcSceneObject& entry = scene.objects[id];
    entry.isBlockInstance = object->ObjectType() == ON::instance_reference;
    entry.topGroup = object->Attributes().TopGroup();
    entry.groups = ExistingGroups(scene, object->Attributes());
  }
  return scene;
}
