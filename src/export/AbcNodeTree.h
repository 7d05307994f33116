#pragma once
// The archive's node tree: the scene's groups rebuilt as transform nodes,
// the pieces of an exploded block instance gathered under a node of their
// own, which member's motion a group node carries, and node names that are
// valid and unique under their parent.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Alembic/AbcGeom/All.h>

#include "export/AbcSceneRecord.h"
#include "export/AbcTransformSamples.h"

// The run's node names: a counter per base name, and the names in use
// under each parent, so that a suffixed name is never one already taken
// (an object literally named "Wheel_1" beside two named "Wheel").
class UniqueNameTable {
 public:
  // The sanitized text, suffixed "_N" until it is free under the parent.
  std::string UniqueNodeName(const ON_wString& text, const Alembic::Abc::OObject& parent);
  // The name as it is when free under the parent, else suffixed "_1", "_2"... until free.
  std::string Claim(const std::string& name, const Alembic::Abc::OObject& parent);

 private:
  bool Take(const std::string& name, const std::string& parentKey);
  std::unordered_map<std::string, unsigned> m_counters;
  std::unordered_map<std::string, std::unordered_set<std::string>> m_used;
};

// UTF-8 with every byte below 0x80 that is not a letter, digit, '_' or '-'
// turned into '_'; "Object" for a result that is empty or only '_'.
std::string SanitizeArchiveName(const ON_wString& text);
// The text after the first `tag`, up to the next '|'.
ON_wString ReadTagValue(const ON_wString& text, const wchar_t* tag);

struct VirtualGroupTag {
  std::string id, label;      // UTF-8; empty when the path carries no id tag
  ON_wString cleanLayerPath;  // the layer path before the first tag
};
VirtualGroupTag SplitVirtualGroupTag(const ON_wString& layerPath);

// At most 8 times spread evenly over the list, its first and last included.
std::vector<double> SubsampleTimes(const std::vector<double>& times);
// The world transform of the object's sample nearest in time (the earliest on a tie).
ON_Xform ObjectWorldAtTime(const AbcExportBake& bake, int objectIndex, double t);
// The member that moves rigidly with most of the others (then the one with
// more samples, then the earliest); -1 for no members.
int ChooseGroupRepresentative(const AbcExportBake& bake, const std::vector<int>& members,
                              const std::vector<double>& times);

// A group node (a scene group or a block instance's pieces) and what its
// members read of it.
struct GroupNodeRecord {
  int representative = -1;
  int representativeSampleCount = 0;
  std::string id, label;  // virtual groups: the tags' texts
  Alembic::AbcGeom::OXform node, contents;
  GroupNodeSamples samples;
  std::uint32_t timeSampling = 0;
  bool animated = false;
  std::vector<int> members;  // indices in the bake's objects, in order
};

// The group working state of one write, indexed like the bake's objects.
struct ExportGroups {
  std::vector<int> groupOf;
  std::vector<std::vector<int>> objectGroups;
  std::vector<int> objectTopGroup;
  std::vector<bool> isBlockInstance;
  std::vector<std::string> vgroupId, vgroupLabel;
  std::vector<ON_wString> cleanLayerPath;
  std::unordered_map<int, int> memberCount;
  std::map<int, GroupNodeRecord> groups;       // by group index
  std::vector<GroupNodeRecord> virtualGroups;  // in order of their first member
  std::unordered_map<std::string, size_t> virtualGroupIndex;

  // Virtual groups of every exportable object; then, with a document, the
  // groups of each object (its own, else its proxies'), the group it goes
  // under and each group's first representative.
  void Assign(const AbcExportBake& bake, const AbcSceneRecord& scene, const std::vector<bool>& exportable);
  int ChooseExportGroup(int objectIndex) const;
};
