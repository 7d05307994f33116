#pragma once
// Reading an exported archive back through our own reader the way a user's
// other program would: each object node's world box at a time, from its
// transform chain and its meshes (instances followed to their source), keyed
// by the Rhino id the node carries; and the export as a user starts it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AbcArchiveReader.h"
#include "host_test_util.h"
#include "on_point.h"
#include "on_xform.h"

namespace vorlane::host::test {

// The panel opened, widened so the export button shows, the save dialog
// answered with `path` and the button clicked.
inline std::vector<std::string> AbcExportClick(const std::string& path) {
  return {"Vorlane", "PanelSize Vorlane1.1.6 900 400", "Answer " + path, "Click Vorlane1.1.6 3098"};
}

// The same, with the panel opened before a Save (the panel writes its own
// document strings when it opens), and a Save after the export.
inline std::vector<std::string> AbcExportClickSaved(const std::string& path, const std::string& before,
                                                    const std::string& after) {
  return {"Vorlane", "PanelSize Vorlane1.1.6 900 400", "Save " + before, "Answer " + path, "Click Vorlane1.1.6 3098",
          "Save " + after};
}

inline std::vector<std::string> AbcConcat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The List blocks printed after `from`, in order.
inline std::vector<std::vector<ListLine>> AbcListsAfter(const std::string& out, size_t from) {
  std::vector<std::vector<ListLine>> lists;
  for (size_t at = out.find("Command: List\n", from); at != std::string::npos;
       at = out.find("Command: List\n", at + 1)) {
    const size_t begin = at + 14;
    const size_t end = out.find("Command: ", begin);
    lists.push_back(ListLines(out.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
  }
  return lists;
}

// A List line's box, when it has one.
inline bool AbcListBox(const std::string& rest, ON_BoundingBox& box) {
  const size_t at = rest.find(" bbox=(");
  if (at == std::string::npos) return false;
  double v[6];
  if (std::sscanf(rest.c_str() + at, " bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return false;
  box = ON_BoundingBox(ON_3dPoint(v[0], v[1], v[2]), ON_3dPoint(v[3], v[4], v[5]));
  return true;
}

// ---- reading the archive's motion ----

inline const abcdump::PropertyNode* AbcChild(const abcdump::PropertyNode& node, const std::string& name) {
  for (const auto& child : node.children)
    if (child.name == name) return &child;
  return nullptr;
}

// The logical sample of the property at archive time t.
inline std::uint64_t AbcSampleIndex(const abcdump::ArchiveData& data, const abcdump::PropertyNode& prop, double t) {
  if (prop.sampleCount <= 1 || prop.timeSampling >= data.samplings.size()) return 0;
  const abcdump::TimeSamplingRecord& sampling = data.samplings[prop.timeSampling];
  std::uint64_t best = 0;
  if (sampling.timePerCycle >= abcdump::kAcyclicTimePerCycle * 0.5) {
    for (std::uint64_t i = 1; i < sampling.times.size() && i < prop.sampleCount; ++i)
      if (std::fabs(sampling.times[i] - t) < std::fabs(sampling.times[best] - t)) best = i;
  } else if (!sampling.times.empty() && sampling.timePerCycle > 0) {
    const double i = std::round((t - sampling.times[0]) / sampling.timePerCycle);
    best = i <= 0 ? 0 : static_cast<std::uint64_t>(i);
  }
  return std::min(best, prop.sampleCount - 1);
}

template <typename T>
std::vector<T> AbcValues(const abcdump::PropertyNode& prop, std::uint64_t i) {
  const std::string_view bytes = prop.Logical(i).payload;
  std::vector<T> values(bytes.size() / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// The node's own transform at t from its op stack (identity without one).
inline ON_Xform AbcLocalXform(const abcdump::ArchiveData& data, const abcdump::ObjectNode& node, double t, bool& inherits) {
  inherits = true;
  ON_Xform m = ON_Xform::IdentityTransformation;
  const abcdump::PropertyNode* xform = AbcChild(node.properties, ".xform");
  if (!xform) return m;
  const abcdump::PropertyNode* ops = AbcChild(*xform, ".ops");
  const abcdump::PropertyNode* vals = AbcChild(*xform, ".vals");
  if (const abcdump::PropertyNode* inh = AbcChild(*xform, ".inherits"))
    inherits = AbcValues<unsigned char>(*inh, AbcSampleIndex(data, *inh, t)).at(0) != 0;
  if (!ops || !vals) return m;
  const std::vector<unsigned char> opCodes = AbcValues<unsigned char>(*ops, AbcSampleIndex(data, *ops, t));
  const std::vector<double> v = AbcValues<double>(*vals, AbcSampleIndex(data, *vals, t));
  size_t at = 0;
  for (unsigned char code : opCodes) {
    ON_Xform op = ON_Xform::IdentityTransformation;
    switch (code >> 4) {
      case 0: op = ON_Xform::DiagonalTransformation(v.at(at), v.at(at + 1), v.at(at + 2)); at += 3; break;
      case 1: op = ON_Xform::TranslationTransformation(v.at(at), v.at(at + 1), v.at(at + 2)); at += 3; break;
      case 2:
        op = ON_Xform::RotationTransformation(v.at(at + 3) * ON_PI / 180, ON_3dVector(v.at(at), v.at(at + 1), v.at(at + 2)),
                                              ON_3dPoint::Origin);
        at += 4;
        break;
      case 3:
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) op.m_xform[c][r] = v.at(at + static_cast<size_t>(r * 4 + c));
        at += 16;
        break;
      default: {
        const int axis = (code >> 4) - 4;
        op = ON_Xform::RotationTransformation(v.at(at) * ON_PI / 180,
                                              ON_3dVector(axis == 0, axis == 1, axis == 2), ON_3dPoint::Origin);
        at += 1;
      }
    }
    m = m * op;
  }
  return m;
}

struct AbcNodeIndex {
  std::map<std::string, const abcdump::ObjectNode*> byPath;
  void Add(const abcdump::ObjectNode& node) {
    byPath[node.fullName] = &node;
    for (const auto& child : node.children) Add(child);
  }
};

inline std::string AbcObjectId(const abcdump::ObjectNode& node) {
  const abcdump::PropertyNode* xform = AbcChild(node.properties, ".xform");
  const abcdump::PropertyNode* user = xform ? AbcChild(*xform, ".userProperties") : nullptr;
  const abcdump::PropertyNode* id = user ? AbcChild(*user, "rhinoObjectId") : nullptr;
  if (!id) return std::string();
  const std::string_view bytes = id->Logical(0).payload;
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// Grows `box` by the points of the poly-meshes under `node`, placed by `world`.
inline void AbcGrowByMeshes(const abcdump::ArchiveData& data, const AbcNodeIndex& index, const abcdump::ObjectNode& node,
                     const ON_Xform& world, double t, ON_BoundingBox& box) {
  const abcdump::ObjectNode* target = &node;
  if (!node.instanceOf.empty() && index.byPath.count(node.instanceOf)) target = index.byPath.at(node.instanceOf);
  const abcdump::PropertyNode* geom = AbcChild(target->properties, ".geom");
  if (const abcdump::PropertyNode* p = geom ? AbcChild(*geom, "P") : nullptr) {
    const std::vector<float> xyz = AbcValues<float>(*p, AbcSampleIndex(data, *p, t));
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) box.Set(world * ON_3dPoint(xyz[i], xyz[i + 1], xyz[i + 2]), true);
  }
  for (const auto& child : target->children) {
    if (AbcChild(child.properties, ".xform")) continue;  // another object's node
    AbcGrowByMeshes(data, index, child, world, t, box);
  }
}

// Every object node's world box at archive time t, keyed by its Rhino id.
inline void AbcWorldBoxes(const abcdump::ArchiveData& data, const AbcNodeIndex& index, const abcdump::ObjectNode& node,
                   const ON_Xform& parent, double t, std::map<std::string, ON_BoundingBox>& out,
                   std::map<std::string, ON_Xform>* worlds = nullptr) {
  bool inherits = true;
  const ON_Xform local = AbcLocalXform(data, node, t, inherits);
  const ON_Xform world = inherits ? parent * local : local;
  const std::string id = AbcObjectId(node);
  if (!id.empty() && worlds) (*worlds)[id] = world;
  if (!id.empty()) {
    ON_BoundingBox box;
    AbcGrowByMeshes(data, index, node, world, t, box);
    if (box.IsValid()) out[id] = box;
  }
  for (const auto& child : node.children)
    if (AbcChild(child.properties, ".xform")) AbcWorldBoxes(data, index, child, world, t, out, worlds);
}

inline std::map<std::string, ON_BoundingBox> AbcReadWorldBoxes(const std::string& path, double t, abcdump::ArchiveData& data) {
  std::string error;
  EXPECT_TRUE(abcdump::ReadArchiveFile(path, {}, data, error)) << error;
  AbcNodeIndex index;
  index.Add(data.top);
  std::map<std::string, ON_BoundingBox> boxes;
  AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, t, boxes);
  return boxes;
}

}  // namespace vorlane::host::test
