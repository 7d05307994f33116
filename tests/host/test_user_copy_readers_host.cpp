// Where a command only reads what it made or bound, a user's copy of such an
// object (which inherits every user string) is not taken for it: the export
// of a selected Curl controller leaves out a copy of the object it curls, the
// host's Delete of the controller leaves the copy's strings alone, and a
// history bake's anchor carries none of the picked object's strings but its
// own mark.
#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AbcArchiveReader.h"
#include "abc_archive_reading.h"
#include "doc_file.h"
#include "host_test_util.h"
#include "rhinoSdk.h"

using namespace vorlane::host::test;

namespace {

// The id of the List line that shows the name.
std::string IdNamed(const std::string& out, const std::string& name) {
  for (const ListLine& line : ListLines(out))
    if (line.rest.rfind("\"" + name + "\"", 0) == 0) return line.id;
  return std::string();
}

// The rhinoObjectId of every object node of the archive.
void ArchivedIds(const abcdump::ObjectNode& node, std::set<std::string>& ids) {
  const std::string id = AbcObjectId(node);
  if (!id.empty()) ids.insert(id);
  for (const auto& child : node.children) ArchivedIds(child, ids);
}

// The user strings of the saved document's object named `name`.
std::vector<std::pair<ON_wString, ON_wString>> SavedStrings(const std::string& path, const std::string& name) {
  std::wstring error;
  const std::unique_ptr<CRhinoDoc> doc = vorlane::host::ReadDocumentFile(Wide(path), error);
  EXPECT_TRUE(doc) << path;
  if (!doc) return {};
  for (const CRhinoObject* object : doc->Objects(false))
    if (object && object->Attributes().m_name == ON_wString(Wide(name).c_str()))
      return object->Attributes().GetUserStrings();
  ADD_FAILURE() << name << " is not in " << path;
  return {};
}

ON_wString SavedString(const std::string& path, const std::string& name, const wchar_t* key) {
  for (const auto& [k, value] : SavedStrings(path, name))
    if (k == ON_wString(key)) return value;
  return ON_wString();
}

// A strip of 20 units extruded 2 up, named Strip, curled by a Curl
// controller of strength 5 that the Curl1 page made, and a copy of it 10 up
// named MyStrip.
std::vector<std::string> CurledStripAndItsCopy() {
  std::string polyline = "Polyline";
  for (int i = 0; i <= 20; ++i) polyline += " " + std::to_string(i) + ",0,0";
  return {"OpenPanel " + kInspectorCaption, "PanelSize " + kInspectorCaption + " 560 300", polyline + " _Enter",
          "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast", "Name Strip", "Curl1 _Enter _Enter _Enter",
          "OpenPanel " + kInspectorCaption, "Click " + kInspectorCaption + " 3503",
          "Type " + kInspectorCaption + " 5", "Key " + kInspectorCaption + " Enter", "SelNone", "SelName Strip",
          "Copy 0,0,0 0,0,10", "SelNone", "SelLast", "Name MyStrip", "SelNone", "List"};
}

// A keyed rail extruded with history into Wall, whose base point gives it
// user strings of its own, and a history bake of Wall.
std::vector<std::string> BakedWall() {
  return {"Line 0,0,-20 2,0,-20", "Name Rail", "SelName Rail", "K", "TMN_Seek 2", "SelNone", "SelName Rail",
          "Move 0,0,0 0,3,0", "K", "TMN_Seek 0", "SelNone", "SelName Rail", "RecordHistory", "ExtrudeCrv 1",
          "Name Wall", "SelNone", "SelName Wall", "XYZSetBasePoint", "SelNone", "TMN_BakeHistoryPP @Wall _Enter",
          "SelNone", "TMN_Seek 0", "List"};
}

}  // namespace

TEST(UserCopyReadersHost, AUsersCopyIsNoTargetOfTheExportTheDeleteOrTheBakesAnchor) {
  TempDir config, output;
  ScopedEnv settings("XDG_CONFIG_HOME", config.Path());
  const std::string archive = output.File("curl.abc"), kept = output.File("kept.vdoc"),
                    deleted = output.File("deleted.vdoc"), baked = output.File("baked.vdoc");
  std::vector<std::string> macros = CurledStripAndItsCopy();
  // The controller point is hidden: shown, then picked.
  macros = AbcConcat(AbcConcat(macros, {"Show", "SelNone", "SelName Curl"}), AbcExportClick(archive));
  macros = AbcConcat(macros, {"SelNone", "Save " + kept, "SelName Curl", "Delete", "SelNone", "Wait 100",
                              "Save " + deleted});
  macros = AbcConcat(AbcConcat(macros, BakedWall()), {"Save " + baked});
  const HostRun run = RunHostProgram(MacroArgs(macros), output.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  const std::string controller = IdNamed(run.out, "Curl"), strip = IdNamed(run.out, "Strip"),
                    copy = IdNamed(run.out, "MyStrip");
  ASSERT_FALSE(controller.empty() || strip.empty() || copy.empty()) << run.out;

  // The export of the selected controller: its target, not the copy.
  abcdump::ArchiveData data;
  std::string error;
  ASSERT_TRUE(abcdump::ReadArchiveFile(archive, {}, data, error)) << error << run.out;
  std::set<std::string> ids;
  ArchivedIds(data.top, ids);
  EXPECT_EQ(ids.count(strip), 1u);
  EXPECT_EQ(ids.count(copy), 0u);

  // The Delete frees the controller's target; the copy keeps its strings.
  const wchar_t* stackKey = L"Tamsorin.Curl1.ControlStack";
  const ON_wString copyStack = SavedString(kept, "MyStrip", stackKey);
  std::wstring lowered(copyStack.Array());
  for (wchar_t& c : lowered) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_NE(lowered.find(Wide(controller)), std::wstring::npos) << "the copy inherited the stack";
  EXPECT_TRUE(SavedString(deleted, "MyStrip", stackKey) == copyStack);
  EXPECT_TRUE(SavedString(deleted, "Strip", stackKey).IsEmpty());

  // The bake's anchor: none of Wall's strings, and its own mark.
  const std::vector<std::pair<ON_wString, ON_wString>> anchor = SavedStrings(baked, "Wall_HistoryProxyPP");
  ASSERT_EQ(anchor.size(), 1u);
  EXPECT_TRUE(anchor[0].first == ON_wString(L"Tamsorin.MadeId"));
  const std::string anchorId = IdNamed(run.out, "Wall_HistoryProxyPP");
  ASSERT_FALSE(anchorId.empty()) << run.out;
  EXPECT_EQ(ON_UuidCompare(ON_UuidFromString(anchor[0].second.Array()), ON_UuidFromString(anchorId.c_str())), 0);
}
