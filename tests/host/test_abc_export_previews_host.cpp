// The exploded-view previews through the export, Save and Open, Play and
// Stop, as a user meets them: a group keyed as a whole with BZ1 (at rest at
// 0 s, moved 5 along x at 1 s), the preview switched with or without a seek,
// in both orders of the members' ids (the smaller id holds the group's
// track). Each export leaves the scene and the document (a Save's bytes) as
// it found them, and each archive,
// read back, places both members where the keys put them at every sample;
// Stop puts both members back at rest together, and Save and Open keep them
// there, in the session that saved the document and in a later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

struct PreviewRow {
  const char* what;
  std::vector<std::string> preview;  // the preview chosen after the keys
};

const std::vector<PreviewRow>& PreviewRows() {
  static const std::vector<PreviewRow> rows = {
      {"Object, sought again", {"BZ1Preview Object", "TMN_Seek 1"}},
      {"Object, without a seek", {"BZ1Preview Object"}},
      {"BoundingBox, sought again", {"BZ1Preview BoundingBox", "TMN_Seek 1"}},
      {"Document, sought again", {"BZ1Preview Document", "TMN_Seek 1"}},
  };
  return rows;
}

// The List line's box of the object with the id; false when it has none.
bool BoxOf(const std::vector<ListLine>& list, const std::string& id, ON_BoundingBox& box) {
  for (const ListLine& line : list)
    if (line.id == id) return AbcListBox(line.rest, box);
  return false;
}

void ExpectNear(const ON_BoundingBox& actual, const ON_BoundingBox& expected, const std::string& where) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual.m_min[c], expected.m_min[c], 1e-5 * std::max(1.0, std::fabs(expected.m_min[c]))) << where;
    EXPECT_NEAR(actual.m_max[c], expected.m_max[c], 1e-5 * std::max(1.0, std::fabs(expected.m_max[c]))) << where;
  }
}

// The scene of `list` is that of `expected`, object by object.
void ExpectSameScene(const std::vector<ListLine>& list, const std::vector<ListLine>& expected,
                     const std::vector<std::string>& ids, const std::string& where) {
  for (const std::string& id : ids) {
    ON_BoundingBox a, e;
    ASSERT_TRUE(BoxOf(list, id, a)) << where << " " << id;
    ASSERT_TRUE(BoxOf(expected, id, e)) << where << " " << id;
    ExpectNear(a, e, where + " " + id);
  }
}

}  // namespace

TEST(AbcExportPreviewsHost, APreviewModeLeavesTheSceneAndTheArchiveFollowsTheAnimation) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  // Two equal boxes on one spot: which becomes A (at rest on the origin) and
  // which B (4 along x) is chosen by their ids, so both orders are run.
  const std::string base = output.File("base.vdoc");
  const HostRun made = RunHostProgram(MacroArgs({"Box 0,0,0 2,2,2", "Box 0,0,0 2,2,2", "List", "Save " + base}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const std::vector<std::string> ids = ListIdsInUuidOrder(made.out);
  ASSERT_EQ(ids.size(), 2u);
  constexpr int kSampleCount = 121;  // 0 .. 4 s at 30 per second
  constexpr double kFps = 30.0;
  for (size_t order = 0; order < 2; ++order) {
    const std::string a = ids[order], b = ids[1 - order];
    for (const PreviewRow& row : PreviewRows()) {
      const std::string where = std::string(row.what) + (order == 0 ? ", A holds the track" : ", B holds the track");
      SCOPED_TRACE(where);
      const std::string first = output.File("first.abc"), second = output.File("second.abc");
      const std::string saved = output.File("saved.vdoc");
      for (const std::string& file : {first, second}) std::remove(file.c_str());
      std::vector<std::string> macros = {"Open " + base, "SelID " + a, "Name A", "SelNone", "SelID " + b,
                                         "Move 0,0,0 4,0,0", "Name B", "SelNone", "List"};
      macros = AbcConcat(macros, {"SelAll", "Group", "SelAll", "BZ1", "TMN_Seek 1", "SelAll", "Move 0,0,0 5,0,0",
                                  "SelAll", "BZ1", "SelNone"});
      const std::string beforeSave = output.File("before.vdoc"), afterFirst = output.File("after1.vdoc"),
                        afterSecond = output.File("after2.vdoc");
      macros = AbcConcat(AbcConcat(macros, row.preview), {"List"});
      macros = AbcConcat(AbcConcat(macros, AbcExportClickSaved(first, beforeSave, afterFirst)), {"List"});
      macros = AbcConcat(AbcConcat(macros, AbcExportClick(second)), {"List", "Save " + afterSecond});
      macros = AbcConcat(macros, {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "List"});
      macros = AbcConcat(macros, {"Save " + saved, "Open " + saved, "List"});
      const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
      ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
      ASSERT_EQ(Count(run.out, "[ABC Export] Export complete: "), 2u) << run.out;
      const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
      ASSERT_EQ(lists.size(), 6u) << run.out;
      const std::vector<ListLine>& rest = lists[0];
      const std::vector<ListLine>& found = lists[1];
      ExpectSameScene(lists[2], found, ids, "after the first export");
      ExpectSameScene(lists[3], found, ids, "after the second export");
      const std::string savedBefore = ReadFileBytes(beforeSave);
      ASSERT_FALSE(savedBefore.empty());
      for (const std::string& after : {afterFirst, afterSecond})
        EXPECT_TRUE(savedBefore == ReadFileBytes(after))
            << after << ": " << FirstDifference(savedBefore, ReadFileBytes(after));
      ExpectSameScene(lists[4], rest, ids, "after Play and Stop");
      ExpectSameScene(lists[5], rest, ids, "after Save and Open");
      // The document saved in the Object preview, opened in a later session
      // (one more host run, for the first row and id order only), where the
      // preview starts in Document: it stands as in the session that saved it.
      if (order == 0 && &row == &PreviewRows().front()) {
        const LaterSessionLook look = LookInLaterSession(output.Path(), macros, run.out);
        ASSERT_EQ(look.first.size(), 1u);
        EXPECT_EQ(look.later, look.first) << "in a later session\n" << look.laterOut;
      }

      // The keys: at rest at 0 s, 5 along x from 1 s on, linear between.
      for (const std::string& path : {first, second}) {
        abcdump::ArchiveData data;
        AbcReadWorldBoxes(path, 0.0, data);
        AbcNodeIndex index;
        index.Add(data.top);
        for (int i = 0; i < kSampleCount; ++i) {
          const double t = i / kFps;
          std::map<std::string, ON_BoundingBox> archived;
          AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, t, archived);
          for (const std::string& id : ids) {
            ON_BoundingBox expected;
            ASSERT_TRUE(BoxOf(rest, id, expected));
            const ON_3dVector offset(5.0 * std::min(1.0, t), 0, 0);
            expected = ON_BoundingBox(expected.m_min + offset, expected.m_max + offset);
            ASSERT_EQ(archived.count(id), 1u) << path << " t=" << t;
            ExpectNear(archived.at(id), expected, path + " t=" + std::to_string(t) + " " + id);
          }
        }
      }
    }
  }
}

// The Curl preview: a strip curled by a controller the user set (not keyed)
// stays curled through an export of it, Play and Stop, and Save and Open,
// and the archive holds it curled.
TEST(AbcExportPreviewsHost, ACurledObjectStaysCurledThroughExportPlayAndSave) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  const std::string archive = output.File("curled.abc"), saved = output.File("curled.vdoc");
  std::string polyline = "Polyline";
  for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
  std::vector<std::string> macros = {"OpenPanel " + kInspectorCaption,
                                     "PanelSize " + kInspectorCaption + " 560 300",
                                     polyline + " _Enter",
                                     "SelLast",
                                     "ExtrudeCrv 2",
                                     "SelNone",
                                     "SelLast",
                                     "Name Strip",
                                     "Curl1 _Enter _Enter _Enter",
                                     "OpenPanel " + kInspectorCaption,
                                     "Click " + kInspectorCaption + " 3503",
                                     "Type " + kInspectorCaption + " 5",
                                     "Key " + kInspectorCaption + " Enter",
                                     "SelNone",
                                     "List",
                                     "SelName Strip"};
  macros = AbcConcat(AbcConcat(macros, AbcExportClick(archive)), {"SelNone", "List"});
  macros = AbcConcat(macros, {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "List"});
  macros = AbcConcat(macros, {"Save " + saved, "Open " + saved, "List"});
  const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + archive + "\n")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), 4u) << run.out;
  std::string strip;
  for (const ListLine& line : lists[0])
    if (line.rest.rfind("\"Strip\"", 0) == 0) strip = line.id;
  ASSERT_FALSE(strip.empty()) << run.out;
  const char* after[] = {"after the export", "after Play and Stop", "after Save and Open"};
  for (size_t k = 1; k < lists.size(); ++k) ExpectSameScene(lists[k], lists[0], {strip}, after[k - 1]);
  ON_BoundingBox curled;
  ASSERT_TRUE(BoxOf(lists[0], strip, curled));
  abcdump::ArchiveData data;
  const std::map<std::string, ON_BoundingBox> archived = AbcReadWorldBoxes(archive, 0.0, data);
  ASSERT_EQ(archived.count(strip), 1u);
  // The archive holds a mesh of the curled polysurface: within the box List
  // gives (from the polysurface's control points), not the flat strip's.
  const ON_BoundingBox& mesh = archived.at(strip);
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(mesh.m_min[c], curled.m_min[c] - 1e-4) << c;
    EXPECT_LE(mesh.m_max[c], curled.m_max[c] + 1e-4) << c;
  }
}

// The preview mesh GD2 bends in place of a keyed source: the keys place the
// bent shape, and the archive holds it as the viewport shows it at every
// time, as it holds a source GD2 alone bends. A box keyed before GD2 (a
// quarter turn about its corner and 4 along x at 1 s), a box given
// exploded-view keys before GD2 (4 along x at 1 s), and a box and a
// block instance each turned by hand on its proxy at 0.5 s and keyed there,
// side by side 10 apart in y, are exported (sampled from their tracks), then
// again beside a box GD2 alone bends (sampled by seeks, as GD2 alone asks):
// each source's node, read back at the times List shows its proxy, holds
// the proxy's box. Each export leaves the scene as it found it. A proxy
// selected when the export is asked for exports its source alone and is
// selected again after it (a move then moves it).
TEST(AbcExportPreviewsHost, AKeyedSourceBentThroughItsProxyIsExportedAsTheProxyShowsIt) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  enum class Keys { None, BeforeGD2, OnTheProxy, OffsetsBeforeGD2 };
  struct KeyedBendRow {
    const char* what;
    bool block;  // the source is a block instance of the box
    Keys keys;
  };
  const KeyedBendRow rows[] = {{"a box keyed before GD2", false, Keys::BeforeGD2},
                               {"a box keyed on its proxy after GD2", false, Keys::OnTheProxy},
                               {"a block instance keyed on its proxy after GD2", true, Keys::OnTheProxy},
                               {"a box with exploded-view keys before GD2", false, Keys::OffsetsBeforeGD2},
                               {"a box GD2 alone bends", false, Keys::None}};
  // The corner (0,y,0) of each 4 x 2 x 2 box, its path 5 below it.
  const auto point = [](double x, double y, double z) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
  };
  std::vector<std::string> keyed, keysBefore, bends, keysAfter, unkeyed;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const double y = 10.0 * static_cast<double>(i);
    const std::string source = "S" + std::to_string(i), path = "P" + std::to_string(i);
    std::vector<std::string> made = {"SelNone", "Box " + point(0, y, 0) + " " + point(4, y + 2, 2), "SelLast"};
    if (rows[i].block) made.push_back("Block " + point(0, y, 0) + " Blk" + std::to_string(i));
    made = Joined({made, {"Name " + source, "Line " + point(0, y - 5, 0) + " " + point(10, y - 5, 0), "Name " + path}});
    const std::vector<std::string> bend = {"SelNone", "GD2 @" + path + " @" + source};
    if (rows[i].keys == Keys::None) {
      unkeyed = Joined({unkeyed, made, bend});
      continue;
    }
    keyed = Joined({keyed, made});
    bends = Joined({bends, bend});
    const std::string turned = rows[i].keys == Keys::OnTheProxy ? source + "_proxy" : source;
    const std::vector<std::string> turn = {"SelNone", "SelName " + turned, "Rotate " + point(0, y, 0) + " 90"};
    const std::vector<std::string> key = {"SelNone", "SelName " + turned, "K"};
    const std::vector<std::string> offset = {"SelNone", "SelName " + source, "BZ1"};
    if (rows[i].keys == Keys::OffsetsBeforeGD2)
      keysBefore = Joined({keysBefore,
                           offset,
                           {"TMN_Seek 1", "SelNone", "SelName " + source, "Move 0,0,0 4,0,0"},
                           offset,
                           {"TMN_Seek 0"}});
    else if (rows[i].keys == Keys::OnTheProxy)
      keysAfter = Joined({keysAfter, turn, key});
    else
      keysBefore = Joined({keysBefore, key, {"TMN_Seek 1"}, turn, {"Move 0,0,0 4,0,0"}, key, {"TMN_Seek 0"}});
  }
  const std::string keyedOnly = output.File("keyed.abc"), beside = output.File("beside.abc"),
                    picked = output.File("picked.abc");
  std::vector<std::string> macros = Joined({keyed,
                                            keysBefore,
                                            bends,
                                            {"TMN_Seek 0.5"},
                                            keysAfter,
                                            {"SelNone", "List"},
                                            AbcExportClick(keyedOnly),
                                            {"List"},
                                            unkeyed});
  // Times on the 30 frames a second the archive samples.
  const char* times[] = {"0", "0.2", "0.5", "0.8", "1"};
  for (const char* t : times) macros = Joined({macros, {"SelNone", std::string("TMN_Seek ") + t, "List"}});
  macros = Joined({macros, {"TMN_Seek 0.5", "List"}, AbcExportClick(beside), {"List"}});
  macros = Joined({macros, {"SelNone", "SelName S1_proxy"}, AbcExportClick(picked),
                   {"Move 0,0,0 0,0,10", "SelNone", "List"}});
  const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const std::string& archive : {keyedOnly, beside, picked})
    ASSERT_TRUE(Has(run.out, "[ABC Export] Export complete: " + archive + "\n")) << run.out;
  const std::vector<std::vector<ListLine>> lists = AbcListsAfter(run.out, 0);
  ASSERT_EQ(lists.size(), std::size(times) + 5) << run.out;
  const std::vector<ListLine>* atTime = &lists[2];  // then one List per time
  const auto idNamed = [&](const std::string& name) {
    for (const ListLine& line : atTime[0])
      if (line.rest.rfind("\"" + name + "\" ", 0) == 0) return line.id;
    return std::string();
  };
  std::vector<std::string> sources, proxies;
  for (size_t i = 0; i < std::size(rows); ++i) {
    sources.push_back(idNamed("S" + std::to_string(i)));
    proxies.push_back(idNamed("S" + std::to_string(i) + "_proxy"));
    ASSERT_FALSE(sources.back().empty() || proxies.back().empty()) << rows[i].what << "\n" << run.out;
  }
  std::vector<std::string> keyedIds;
  for (size_t i = 0; i < std::size(rows); ++i)
    if (rows[i].keys != Keys::None) keyedIds = Joined({keyedIds, {sources[i], proxies[i]}});
  ExpectSameScene(lists[1], lists[0], keyedIds, "after the export of the keyed sources");
  ExpectSameScene(lists[std::size(times) + 3], lists[std::size(times) + 2], Joined({sources, proxies}),
                  "after the export beside GD2 alone");
  // The picked proxy's source alone in its archive; the proxy picked again after it.
  {
    abcdump::ArchiveData data;
    const std::map<std::string, ON_BoundingBox> archived = AbcReadWorldBoxes(picked, 0.5, data);
    for (size_t i = 0; i < std::size(rows); ++i)
      EXPECT_EQ(archived.count(sources[i]), i == 1 ? 1u : 0u) << "the export of a picked proxy: " << rows[i].what;
    for (size_t i = 0; i < std::size(rows); ++i) {
      ON_BoundingBox before, after;
      ASSERT_TRUE(BoxOf(lists[std::size(times) + 3], proxies[i], before)) << rows[i].what;
      ASSERT_TRUE(BoxOf(lists[std::size(times) + 4], proxies[i], after)) << rows[i].what;
      if (i == 1) before.Transform(ON_Xform::TranslationTransformation(0, 0, 10));
      ExpectNear(after, before, std::string("the move after the export of a picked proxy: ") + rows[i].what);
    }
  }

  for (const std::string& archive : {keyedOnly, beside}) {
    abcdump::ArchiveData data;
    AbcReadWorldBoxes(archive, 0.0, data);
    AbcNodeIndex index;
    index.Add(data.top);
    for (size_t k = 0; k < std::size(times); ++k) {
      std::map<std::string, ON_BoundingBox> archived;
      AbcWorldBoxes(data, index, data.top, ON_Xform::IdentityTransformation, std::stod(times[k]), archived);
      for (size_t i = 0; i < std::size(rows); ++i) {
        if (archive == keyedOnly && rows[i].keys == Keys::None) continue;
        const std::string where = archive + ", " + rows[i].what + " at " + times[k] + " s";
        ON_BoundingBox shown;
        ASSERT_TRUE(BoxOf(atTime[k], proxies[i], shown)) << where;
        ASSERT_EQ(archived.count(sources[i]), 1u) << where;
        ExpectNear(archived.at(sources[i]), shown, where);
      }
    }
  }
}
