/*
 * Prepares names and grouping for the nodes of the archive. Text is turned into node names that
 * are unique under their parent, and layer paths are split into a plain path and an optional
 * virtual group. ExportGroups::Assign then sorts the exportable objects into virtual groups from
 * those tags and, when there is a document, into at most one document group each, which
 * ChooseExportGroup picks from member counts gathered first. ChooseGroupRepresentative answers a
 * separate question: which member's motion the most others share, judged at a given list of times,
 * which SubsampleTimes can thin out beforehand.
 */
#include "export/AbcNodeTree.h"

#include <algorithm>
#include <cmath>

#include "export/AbcOutputPath.h"

namespace {

// The two tags begin alike; the '=' keeps a search for the first from matching the second.
// "Walls|__TMN_VGRP=7|__TMN_VGRPLABEL=North" gives the path "Walls", the id "7" and the label
// "North".
const wchar_t kGroupTag[] = L"|__TMN_VGRP=";
const wchar_t kLabelTag[] = L"|__TMN_VGRPLABEL=";

}  // namespace

// ---- names ----

std::string SanitizeArchiveName(const ON_wString& text) {
  std::string name = WideToUtf8(text);
  if (name.empty()) return "Object";
  bool onlyUnderscores = true;
  for (char& c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and must stay whole. '/' separates
    // Alembic paths, so "A/b c" becomes "A_b_c"; "//" would leave just underscores and becomes
    // "Object".
    const bool keep =
        b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-';
    if (!keep) c = '_';
    if (c != '_') onlyUnderscores = false;
  }
  return onlyUnderscores ? "Object" : name;
}

bool UniqueNameTable::Take(const std::string& name, const std::string& parentKey) {
  return m_used[parentKey].insert(name).second;
}

std::string UniqueNameTable::UniqueNodeName(const ON_wString& text, const Alembic::Abc::OObject& parent) {
  const std::string base = SanitizeArchiveName(text.IsEmpty() ? ON_wString(L"Object") : text);
  const std::string parentKey = parent.getFullName();
  // The counter belongs to the base name, whatever the parent: after "Box" under one parent, the
  // next "Box" under another becomes "Box_1". Going on from the last number spares retrying the
  // used ones, and Take still catches names that Claim took.
  unsigned& counter = m_counters[base];
  for (;;) {
    const std::string candidate = counter == 0 ? base : base + "_" + std::to_string(counter);
    ++counter;
    if (Take(candidate, parentKey)) return candidate;
  }
}

std::string UniqueNameTable::Claim(const std::string& name, const Alembic::Abc::OObject& parent) {
  // Tries the name as given, without sanitizing, and counts from 1 on each call, so a taken "Box"
  // gives "Box_1" if that is free. It shares the used names with UniqueNodeName, so the two cannot
  // hand out the same name under one parent.
  const std::string parentKey = parent.getFullName();
  if (Take(name, parentKey)) return name;
  for (unsigned k = 1;; ++k) {
    const std::string candidate = name + "_" + std::to_string(k);
    if (Take(candidate, parentKey)) return candidate;
  }
}

// ---- virtual group tags ----

ON_wString ReadTagValue(const ON_wString& text, const wchar_t* tag) {
  const std::wstring s = text.Array() ? text.Array() : L"";
  const size_t at = s.find(tag);
  if (at == std::wstring::npos) return ON_wString();
  const size_t start = at + std::wcslen(tag);
  const size_t end = s.find(L'|', start);
  return ON_wString(s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start).c_str());
}

VirtualGroupTag SplitVirtualGroupTag(const ON_wString& layerPath) {
  VirtualGroupTag tag;
  tag.cleanLayerPath = layerPath;
  if (layerPath.IsEmpty()) return tag;
  const ON_wString idText = ReadTagValue(layerPath, kGroupTag);
  // Without an id the path is returned whole, even if it holds a label tag.
  if (idText.IsEmpty()) return tag;
  tag.id = WideToUtf8(idText);
  tag.label = WideToUtf8(ReadTagValue(layerPath, kLabelTag));
  const std::wstring s = layerPath.Array();
  tag.cleanLayerPath = ON_wString(s.substr(0, s.find(kGroupTag)).c_str());
  return tag;
}

// ---- representatives ----

std::vector<double> SubsampleTimes(const std::vector<double>& times) {
  std::vector<double> out;
  const size_t N = times.size();
  if (N == 0) return out;
  const size_t n = std::min<size_t>(8, N);
  size_t last = static_cast<size_t>(-1);
  for (size_t i = 0; i < n; ++i) {
    // Spreads up to eight picks evenly, first and last time included: ten times give the indices
    // 0, 1, 2, 3, 5, 6, 7, 9. A single time is handled apart, as n - 1 would divide by zero.
    const size_t index = n == 1 ? 0 : (N - 1) * i / (n - 1);
    if (index == last) continue;
    last = index;
    out.push_back(times[index]);
  }
  return out;
}

ON_Xform ObjectWorldAtTime(const AbcExportBake& bake, int a, double t) {
  if (a < 0 || a >= bake.objects.Count() || bake.objects[a].samples.Count() == 0)
    return ON_Xform::IdentityTransformation;
  const ON_ClassArray<AbcSampleMesh>& samples = bake.objects[a].samples;
  int best = 0;
  double bestDistance = std::fabs(samples[0].time - t);
  for (int i = 1; i < samples.Count(); ++i) {
    const double d = std::fabs(samples[i].time - t);
    // Strictly less, so of two samples equally near the one earlier in the list wins: samples at 0
    // and 1 asked for 0.5 give the one at 0.
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return SampleWorldTransform(samples[best]);
}

// Up to this many members every pair is compared; above it, members are
// sorted into classes of equal motion (see below).
constexpr size_t kPairwiseRepresentativeLimit = 64;

int ChooseGroupRepresentative(const AbcExportBake& bake, const std::vector<int>& members,
                              const std::vector<double>& times) {
  if (members.empty()) return -1;
  if (members.size() == 1 || times.empty()) return members.front();
  // Each member's world transform and inverse at each time, computed once.
  const size_t m = members.size(), n = times.size();
  std::vector<ON_Xform> world(m * n), inverse(m * n);
  std::vector<char> invertible(m * n, 0);
  for (size_t a = 0; a < m; ++a)
    for (size_t k = 0; k < n; ++k) {
      world[a * n + k] = ObjectWorldAtTime(bake, members[a], times[k]);
      inverse[a * n + k] = world[a * n + k];
      invertible[a * n + k] = inverse[a * n + k].Invert();
    }
  int best = -1, bestRigid = -1, bestSamples = -1;
  const auto consider = [&](size_t a, int rigid) {
    const int sampleCount = bake.objects[members[a]].samples.Count();
    // More rigid partners win, then more samples, then the earlier member. bestRigid starts at -1,
    // so the first member is taken even with no partner.
    if (rigid > bestRigid || (rigid == bestRigid && sampleCount > bestSamples)) {
      best = members[a];
      bestRigid = rigid;
      bestSamples = sampleCount;
    }
  };
  if (m > kPairwiseRepresentativeLimit) {
    // A large group: comparing every pair would take m² matrix products per
    // time (a group of 10,000 members, minutes). Two members move rigidly
    // together exactly when their motions since the first time agree
    // (W_b,k W_b,0⁻¹ = W_a,k W_a,0⁻¹), so members are sorted into classes
    // of equal motion, each compared with one member of the class; a
    // member's rigid partners are the rest of its class.
    std::vector<ON_Xform> motion(m * n);
    std::vector<int> classOf(m, -1);
    std::vector<size_t> classFirst;
    std::vector<int> classSize;
    for (size_t a = 0; a < m; ++a) {
      bool allInvertible = true;
      for (size_t k = 0; k < n; ++k) allInvertible = allInvertible && invertible[a * n + k];
      if (!allInvertible) continue;  // no partner, as in the pairwise rule
      // The motion since the first time is the identity at k = 0, which is why the comparison
      // below starts at 1.
      for (size_t k = 0; k < n; ++k) motion[a * n + k] = world[a * n + k] * inverse[a * n];
      for (size_t c = 0; c < classFirst.size() && classOf[a] < 0; ++c) {
        const size_t r = classFirst[c];
        bool same = true;
        for (size_t k = 1; k < n && same; ++k)
          same = XformsNearlyEqual(motion[a * n + k], motion[r * n + k], kAbcTransformTolerance);
        if (same) classOf[a] = static_cast<int>(c);
      }
      if (classOf[a] < 0) {
        classOf[a] = static_cast<int>(classFirst.size());
        classFirst.push_back(a);
        classSize.push_back(0);
      }
      ++classSize[static_cast<size_t>(classOf[a])];
    }
    // A member is not its own partner, hence the - 1: in a class of 60 each scores 59.
    for (size_t a = 0; a < m; ++a) consider(a, classOf[a] < 0 ? 0 : classSize[static_cast<size_t>(classOf[a])] - 1);
    return best;
  }
  for (size_t a = 0; a < m; ++a) {
    int rigid = 0;
    for (size_t b = 0; b < m; ++b) {
      if (b == a) continue;
      bool same = true;
      ON_Xform first;
      for (size_t k = 0; k < n && same; ++k) {
        if (!invertible[a * n + k]) {
          same = false;
          break;
        }
        // This is b as seen from a. If it stays the same at all times, the two move as one body:
        // with A and B on a moving cart and C standing still, the scores are 1, 1 and 0, and A
        // wins unless B has more samples.
        const ON_Xform relative = inverse[a * n + k] * world[b * n + k];
        if (k == 0)
          first = relative;
        else
          same = XformsNearlyEqual(relative, first, kAbcTransformTolerance);
      }
      if (same) ++rigid;
    }
    consider(a, rigid);
  }
  return best;
}

// ---- group assignment ----

void ExportGroups::Assign(const AbcExportBake& bake, const AbcSceneRecord& scene, const std::vector<bool>& exportable) {
  // The per-object arrays are reset here, but virtualGroupIndex, virtualGroups, groups and
  // memberCount are added to, so they are expected to be empty on entry. exportable needs an entry
  // for each baked object.
  const size_t count = static_cast<size_t>(bake.objects.Count());
  groupOf.assign(count, -1);
  objectGroups.assign(count, {});
  objectTopGroup.assign(count, -1);
  isBlockInstance.assign(count, false);
  vgroupId.assign(count, {});
  vgroupLabel.assign(count, {});
  cleanLayerPath.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    VirtualGroupTag tag = SplitVirtualGroupTag(bake.objects[static_cast<int>(i)].layerPath);
    vgroupId[i] = tag.id;
    vgroupLabel[i] = tag.label;
    cleanLayerPath[i] = tag.cleanLayerPath;
    if (tag.id.empty() || !exportable[i]) continue;
    auto found = virtualGroupIndex.find(tag.id);
    if (found == virtualGroupIndex.end()) {
      found = virtualGroupIndex.emplace(tag.id, virtualGroups.size()).first;
      virtualGroups.emplace_back();
    }
    GroupNodeRecord& record = virtualGroups[found->second];
    if (record.id.empty()) record.id = tag.id;
    if (record.label.empty() && !tag.label.empty()) record.label = tag.label;
    record.members.push_back(static_cast<int>(i));
  }
  if (!scene.hasDocument) return;
  for (size_t k = 0; k < count; ++k) {
    if (!exportable[k]) continue;
    const ON_UUID& id = bake.objects[static_cast<int>(k)].id;
    std::vector<int> list;
    auto object = scene.objects.find(id);
    if (object != scene.objects.end()) {
      isBlockInstance[k] = object->second.isBlockInstance;
      objectTopGroup[k] = object->second.topGroup;
      list = object->second.groups;
    }
    // The proxy's groups serve an object that the scene does not list or lists without groups.
    if (list.empty()) {
      auto proxy = scene.proxyGroups.find(id);
      if (proxy != scene.proxyGroups.end()) {
        list = proxy->second.groups;
        if (objectTopGroup[k] < 0) objectTopGroup[k] = proxy->second.topGroup;
      }
    }
    // Duplicates must go before counting, or {5, 2, 5} would count the object twice in group 5.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    for (int g : list) ++memberCount[g];
    objectGroups[k] = std::move(list);
  }
  // A separate pass, because ChooseExportGroup compares member counts, which are complete once the
  // loop above has seen all objects.
  for (size_t l = 0; l < count; ++l) {
    if (!exportable[l]) continue;
    groupOf[l] = ChooseExportGroup(static_cast<int>(l));
    if (groupOf[l] < 0) continue;
    GroupNodeRecord& record = groups[groupOf[l]];
    record.members.push_back(static_cast<int>(l));
    const int samples = bake.objects[static_cast<int>(l)].samples.Count();
    if (record.representative < 0 || samples > record.representativeSampleCount) {
      record.representative = static_cast<int>(l);
      record.representativeSampleCount = samples;
    }
  }
}

int ExportGroups::ChooseExportGroup(int k) const {
  if (k < 0 || k >= static_cast<int>(objectGroups.size()) || objectGroups[static_cast<size_t>(k)].empty()) return -1;
  int best = -1, bestCount = -1;
  auto countOf = [this](int g) {
    auto found = memberCount.find(g);
    return found == memberCount.end() ? 0 : found->second;
  };
  for (int g : objectGroups[static_cast<size_t>(k)]) {
    const int c = countOf(g);
    if (c > bestCount || (c == bestCount && g < best)) {
      best = g;
      bestCount = c;
    }
  }
  // The biggest group wins, and the lowest index among equals. The object's top group is
  // preferred, but just among the biggest: with groups 2 and 4 of five members and 7 of three, top
  // 4 gives 4 and top 7 gives 2.
  const int top = objectTopGroup[static_cast<size_t>(k)];
  const std::vector<int>& list = objectGroups[static_cast<size_t>(k)];
  if (top >= 0 && std::find(list.begin(), list.end(), top) != list.end() && countOf(top) == bestCount) return top;
  return best;
}
