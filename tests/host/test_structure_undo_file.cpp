// Orders of Group, Ungroup, Copy, Delete and Layer with their Undo and Redo,
// made in process with the host's own commands. After each order the
// document's tables (groups, layers, and each object's layer and groups) are
// the ones a fresh run of the steps still done makes, and its Save opens
// again as the same document and writes the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtin_commands.h"
#include "doc_file.h"
#include "rhinoSdk.h"

// Named: the host tests build as one unit.
namespace structure_undo_file {

using namespace vorlane::host;

struct Order {
  const char* what;
  std::vector<std::wstring> scene;
  // Each a step (one command line) or "Undo" or "Redo".
  std::vector<std::wstring> actions;
};

// The steps still done after the actions: Undo takes the last one back, Redo
// gives back the last one undone, and a new step ends what Redo could give.
std::vector<std::wstring> StepsDone(const std::vector<std::wstring>& actions) {
  std::vector<std::wstring> done, undone;
  for (const std::wstring& action : actions) {
    if (action == L"Undo") {
      undone.push_back(done.back());
      done.pop_back();
    } else if (action == L"Redo") {
      done.push_back(undone.back());
      undone.pop_back();
    } else {
      done.push_back(action);
      undone.clear();
    }
  }
  return done;
}

// The tables a user reaches through names and memberships: every group and
// layer by index (deleted ones too, since objects name them by index) and
// the live objects in table order.
std::string Tables(const CRhinoDoc& constDoc) {
  CRhinoDoc& doc = const_cast<CRhinoDoc&>(constDoc);
  std::string text;
  const CRhinoGroupTable& groups = doc.GroupTable();
  for (int g = 0; g < groups.GroupCount(); ++g)
    text += "group " + std::to_string(g) + " \"" + ON_WideToUtf8(groups[g].Name().Array()) + "\"" +
            (groups[g].IsDeleted() ? " deleted" : "") + "\n";
  const CRhinoLayerTable& layers = doc.LayerTable();
  for (int l = 0; l < layers.LayerCount(); ++l)
    text += "layer " + std::to_string(l) + " \"" + ON_WideToUtf8(layers[l].Name().Array()) + "\" parent " +
            std::to_string(layers.FindLayerFromId(layers[l].ParentLayerId())) +
            (layers[l].IsDeleted() ? " deleted" : "") + "\n";
  for (const CRhinoObject* object : doc.Objects()) {
    text += "object \"" + ON_WideToUtf8(object->Attributes().m_name.Array()) + "\" layer " +
            std::to_string(object->Attributes().m_layer_index) + " groups";
    for (int g : object->Attributes().Groups()) text += " " + std::to_string(g);
    text += "\n";
  }
  return text;
}

class StructureUndoFile : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBuiltinCommands(); }
  static void RunLines(CRhinoDoc& doc, const std::vector<std::wstring>& lines) {
    for (const std::wstring& line : lines)
      EXPECT_TRUE(RunMacroInDocument(doc, line, L"", 1, 0).Ok()) << ON_WideToUtf8(line);
  }
};

const std::vector<std::wstring> kBox = {L"Box 0,0,0 1,1,1", L"Name A", L"SelNone"};
const std::vector<std::wstring> kTwoBoxes = {L"Box 0,0,0 1,1,1", L"Name A", L"SelNone",
                                             L"Box 2,0,0 3,1,1", L"Name B", L"SelNone"};
const std::wstring kGroupAll = L"SelNone SelAll Group SelNone";
const std::wstring kUngroupAll = L"SelNone SelAll Ungroup SelNone";

std::vector<Order> Orders() {
  const std::wstring groupA = L"SelNone SelName A Group SelNone", ungroupA = L"SelNone SelName A Ungroup SelNone";
  const std::wstring ungroupB = L"SelNone SelName B Ungroup SelNone";
  const std::wstring toOther = L"SelNone SelName A Layer Other SelNone";
  return {
      {"Group, Ungroup, Group, Undo x 2", kBox, {kGroupAll, kUngroupAll, kGroupAll, L"Undo", L"Undo"}},
      {"Group, Undo", kBox, {kGroupAll, L"Undo"}},
      {"Group, Ungroup, Group, Undo x 2, Redo x 2",
       kBox,
       {kGroupAll, kUngroupAll, kGroupAll, L"Undo", L"Undo", L"Redo", L"Redo"}},
      {"Group, Ungroup, Group, Undo x 2, Group again",
       kBox,
       {kGroupAll, kUngroupAll, kGroupAll, L"Undo", L"Undo", kGroupAll}},
      {"Group, Ungroup, Group, Undo x 3", kBox, {kGroupAll, kUngroupAll, kGroupAll, L"Undo", L"Undo", L"Undo"}},
      // The group stays while one member is left; the last one out deletes it.
      {"two grouped, ungrouped one by one, one grouped again, Undo x 3",
       kTwoBoxes,
       {kGroupAll, ungroupB, ungroupA, groupA, L"Undo", L"Undo", L"Undo"}},
      {"two grouped, a copy of them grouped apart, Undo, Group",
       kTwoBoxes,
       {kGroupAll, L"SelNone SelAll Copy 0,0,0 0,5,0 SelNone", L"Undo", groupA}},
      {"a member deleted, Undo", kTwoBoxes, {kGroupAll, L"SelNone SelName B Delete", L"Undo"}},
      {"Layer, Undo, Layer again", kBox, {toOther, L"Undo", toOther}},
      {"Layer, another Layer, Undo x 2, Redo",
       kBox,
       {toOther, L"SelNone SelName A Layer Spare SelNone", L"Undo", L"Undo", L"Redo"}},
  };
}

TEST_F(StructureUndoFile, EachOrderLeavesWhatAFreshRunOfTheStepsDoneLeavesAndItsSaveOpens) {
  for (const Order& order : Orders()) {
    SCOPED_TRACE(order.what);
    CRhinoDoc made, fresh;
    RunLines(made, order.scene);
    RunLines(made, order.actions);
    RunLines(fresh, order.scene);
    RunLines(fresh, StepsDone(order.actions));
    const std::string expected = Tables(fresh);
    EXPECT_EQ(Tables(made), expected);

    std::vector<unsigned char> saved;
    std::wstring reason;
    EXPECT_TRUE(WriteDocumentBuffer(made, {}, saved, reason)) << ON_WideToUtf8(reason);
    const std::unique_ptr<CRhinoDoc> opened = ReadDocumentBuffer(saved.data(), saved.size(), {}, reason);
    if (!opened) {
      ADD_FAILURE() << "Open refused the Save: " << ON_WideToUtf8(reason);
      continue;
    }
    EXPECT_EQ(Tables(*opened), expected);
    std::vector<unsigned char> again;
    EXPECT_TRUE(WriteDocumentBuffer(*opened, {}, again, reason)) << ON_WideToUtf8(reason);
    EXPECT_EQ(again, saved);
  }
}

}  // namespace structure_undo_file
