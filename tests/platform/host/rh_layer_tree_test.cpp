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
  ON_Layer changed = doc.LayerTable()[index];
  changed.SetUserString(L"k", L"");
  ASSERT_TRUE(doc.LayerTable().ModifyLayer(changed, index));
  EXPECT_FALSE(doc.LayerTable()[index].GetUserString(L"k", value));
  EXPECT_TRUE(value.IsEmpty());
}

}  // namespace
