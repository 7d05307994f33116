#pragma once
// What the archive writer needs of the document (groups and their names,
// which exported objects are block instances and in which groups they are,
// which groups hold their proxies), copied on the calling thread before the
// write starts, so that the writer on its worker never reads the live
// document.
#include <unordered_map>
#include <vector>

#include "export/AbcSampleRecords.h"

class CRhinoDoc;

// 64-bit FNV-1a over the 16 bytes (with the writer's own starting value);
// equality on all 16 bytes.
struct AbcUuidHash {
  std::size_t operator()(const ON_UUID& id) const;
};
struct AbcUuidEqual {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const;
};

struct AbcSceneGroup {
  ON_wString name;
  bool exists = false;  // the group is in the table and not deleted
};

struct AbcSceneObject {
  bool isBlockInstance = false;
  int topGroup = -1;
  std::vector<int> groups;  // its existing groups, in list order
};

// The groups of a proxy's source, gathered from its visible proxies.
struct ProxyGroupInfo {
  int topGroup = -1;
  std::vector<int> groups;  // in order of first appearance
};

struct AbcSceneRecord {
  bool hasDocument = false;
  std::vector<AbcSceneGroup> groups;  // by group index
  // The bake's objects that the document holds (deleted ones left out).
  std::unordered_map<ON_UUID, AbcSceneObject, AbcUuidHash, AbcUuidEqual> objects;
  // By the id of a proxy's source object.
  std::unordered_map<ON_UUID, ProxyGroupInfo, AbcUuidHash, AbcUuidEqual> proxyGroups;

  bool GroupExists(int index) const {
    return index >= 0 && index < static_cast<int>(groups.size()) && groups[index].exists;
  }
};

// Copies what the writer reads; an empty record (no document) when doc is null.
AbcSceneRecord CaptureExportScene(const CRhinoDoc* doc, const AbcExportBake& bake);
