// Layer parents and layer user strings of the layer table.
#include <gtest/gtest.h>

#include "rh_doc.h"

namespace {

TEST(LayerTree, UserStringsAndLookupById) {
  CRhinoDoc doc;
  ON_Layer root;
  root.m_name = L"Root";
  ASSERT_TRUE(root.SetUserString(L"k", L"v"));
  EXPECT_FALSE(root.SetUserString(L"", L"v"));
  const int index = doc.LayerTable().AddLayer(root);
  ASSERT_GE(index, 0);
  const ON_UUID id = doc.LayerTable()[index].m_id;
  EXPECT_EQ(doc.LayerTable().FindLayerFromId(id), index);
  EXPECT_EQ(doc.LayerTable().FindLayerFromId(ON_nil_uuid), -1);
  ON_wString value;
  ASSERT_TRUE(doc.LayerTable()[index].GetUserString(L"k", value));
  EXPECT_EQ(value, L"v");
  // Layers are changed by editing a copy and handing it to ModifyLayer with the index. The stored
  // layer stays as it is until that call succeeds.
  ON_Layer changed = doc.LayerTable()[index];
  changed.SetUserString(L"k", L"");
  ASSERT_TRUE(doc.LayerTable().ModifyLayer(changed, index));
  EXPECT_FALSE(doc.LayerTable()[index].GetUserString(L"k", value));
  // The variable still held "v" from the earlier read, so a lookup that finds nothing must clear
  // it and not merely return false.
  EXPECT_TRUE(value.IsEmpty());
}

}  // namespace

namespace {

// Adds a layer below the layer at index parent, or at the top level when parent is negative.
// Returns the new index, or -1 when the table refuses the layer.
int AddChild(CRhinoDoc& doc, const wchar_t* name, int parent) {
  ON_Layer layer;
  layer.SetName(name);
  // Layers name their parent by id, not by index, so the index has to belong to a layer already in
  // the table.
  if (parent >= 0) layer.SetParentId(doc.LayerTable()[parent].Id());
  return doc.LayerTable().AddLayer(layer);
}

TEST(LayerTree, NamesAreUniqueAmongSiblingsAndFoundByPath) {
  CRhinoDoc doc;
  CRhinoLayerTable& table = doc.LayerTable();
  const int a = AddChild(doc, L"A", -1);
  const int b = AddChild(doc, L"B", -1);
  const int a0 = AddChild(doc, L"Frame_000", a);
  const int b0 = AddChild(doc, L"Frame_000", b);  // same name, other parent
  ASSERT_GE(a0, 0);
  ASSERT_GE(b0, 0);
  EXPECT_EQ(AddChild(doc, L"frame_000", a), -1);  // a sibling has it, without case
  EXPECT_EQ(AddChild(doc, L"a", -1), -1);
  // The name exists twice, but below A and below B. The plain lookup does not search children, so
  // a child has to be found by its full path.
  EXPECT_EQ(table.FindLayerFromName(L"Frame_000"), -1);  // only top-level layers by name
  EXPECT_EQ(table.FindLayerFromName(L"b"), b);
  EXPECT_EQ(table.FindLayerFromFullPathName(L"a::FRAME_000"), a0);
  EXPECT_EQ(table.FindLayerFromFullPathName(L"B::Frame_000"), b0);
  // A path must match to its last part. Stopping at the deepest layer that exists would return a0
  // here.
  EXPECT_EQ(table.FindLayerFromFullPathName(L"A::Frame_000::x"), -1);
  EXPECT_EQ(table.FindLayerFromFullPathName(L"A::"), -1);

  // Moving a layer under a parent whose child has its name is refused; so is being one's own parent.
  ON_Layer moved = table[b0];
  moved.SetParentId(table[a].Id());
  // A already has a child called Frame_000, so the move alone would break the rule that siblings
  // have different names.
  EXPECT_FALSE(table.ModifyLayer(moved, b0));
  moved.SetParentId(moved.Id());
  EXPECT_FALSE(table.ModifyLayer(moved, b0));
  // Starts again from the stored layer, which the two refused calls left unchanged, and so drops
  // the bad parent id set above.
  moved = table[b0];
  moved.SetName(L"Frame_001");
  moved.SetParentId(table[a].Id());
  moved.SetVisible(false);
  // Name, parent and visibility change in one call. The new name is what makes the new parent
  // acceptable, so they are checked together, and the layer keeps its index.
  ASSERT_TRUE(table.ModifyLayer(moved, b0));
  EXPECT_EQ(table.FindLayerFromFullPathName(L"A::Frame_001"), b0);
  EXPECT_FALSE(table[b0].IsVisible());
}

TEST(LayerTree, DeletesOnlyEmptyLayersAndUndoBringsThemBack) {
  CRhinoDoc doc;
  CRhinoLayerTable& table = doc.LayerTable();
  const int parent = AddChild(doc, L"P", -1);
  const int child = AddChild(doc, L"C", parent);
  ON_3dmObjectAttributes on;
  on.m_layer_index = child;
  const CRhinoObject* point = doc.AddPointObject(ON_3dPoint(1, 2, 3), &on);
  ASSERT_TRUE(point);
  // Hidden objects still occupy their layer. Counting only visible ones would let the layer be
  // deleted from under this point.
  doc.HideObject(CRhinoObjRef(point));
  EXPECT_FALSE(table.DeleteLayer(child));   // holds a hidden object
  EXPECT_FALSE(table.DeleteLayer(parent));  // holds a live child
  EXPECT_FALSE(table.DeleteLayer(table.CurrentLayerIndex()));
  EXPECT_FALSE(table.DeleteLayer(99));
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(point), true, true));  // hidden: past the modes

  const unsigned int record = doc.BeginUndoRecordEx(L"drop layers");
  // The child goes first, since a parent with a live child is refused. Both deletions share one
  // record, so a single Undo brings back the pair.
  ASSERT_TRUE(table.DeleteLayer(child));
  ASSERT_TRUE(table.DeleteLayer(parent));
  doc.EndUndoRecord(record);
  EXPECT_TRUE(table[child].IsDeleted());
  // The layer the document started with, plus P and C: deleted layers keep their slots, so indices
  // held by objects and callers still mean the same layers.
  EXPECT_EQ(table.LayerCount(), 3);  // indices stay
  EXPECT_EQ(table.FindLayerFromName(L"P"), -1);
  // Passing false lets the search return deleted layers too, while the default skips them.
  EXPECT_EQ(table.FindLayerFromName(L"P", false), parent);
  ON_3dmObjectAttributes onDeleted;
  onDeleted.m_layer_index = child;
  // The attributes ask for a deleted layer. The point is still added, but on the current layer.
  const CRhinoObject* placed = doc.AddPointObject(ON_3dPoint(0, 0, 0), &onDeleted);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->Attributes().m_layer_index, table.CurrentLayerIndex());  // never on a deleted layer
  doc.DeleteObject(CRhinoObjRef(placed));

  ASSERT_TRUE(doc.Undo());  // both layers (the points were made outside any record)
  EXPECT_FALSE(table[parent].IsDeleted());
  EXPECT_EQ(table.FindLayerFromFullPathName(L"P::C"), child);
}

}  // namespace
