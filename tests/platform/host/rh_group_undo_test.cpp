// The group table under Undo and Redo: an added group undone leaves the
// table as it was before the add, and a group added as stored keeps a name
// that only a deleted group shares with a live one.
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "rh_doc.h"

namespace {

class GroupUndoTest : public hosttest::HostTest {
 protected:
  // One undo record, as a command makes it.
  template <class F>
  void Step(F&& change) {
    const unsigned int sn = doc->BeginUndoRecordEx(L"step");
    change();
    doc->EndUndoRecord(sn);
  }
  // Ungroups the object as the host's Ungroup does: out of its groups, each
  // group left empty deleted.
  void Ungroup(const ON_UUID& id) {
    Step([&] {
      const CRhinoObject* live = doc->LookupObject(id);
      const std::vector<int> groups = live->Attributes().Groups();
      ON_3dmObjectAttributes attributes = live->Attributes();
      attributes.RemoveFromAllGroups();
      ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(live), attributes));
      for (int g : groups) ASSERT_TRUE(doc->m_group_table.DeleteGroup(g));
    });
  }
};

TEST_F(GroupUndoTest, AnAddedGroupUndoneLeavesTheTableAsBeforeAndRedoPutsItBack) {
  CRhinoGroupTable& groups = doc->m_group_table;
  const ON_UUID id = doc->AddPointObject(ON_3dPoint(1, 2, 3))->Id();
  Step([&] { ASSERT_EQ(groups.AddGroup(nullptr, {id}), 0); });
  Ungroup(id);
  Step([&] { ASSERT_EQ(groups.AddGroup(nullptr, {id}), 1); });
  EXPECT_EQ(groups[1].Name(), L"Group01");  // the deleted group's name is free again
  const ON_UUID second = groups[1].m_id;

  // Undo of the second group, then of the Ungroup: the state the first group left.
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(groups.GroupCount(), 1);
  ASSERT_TRUE(doc->Undo());
  ASSERT_EQ(groups.GroupCount(), 1);
  EXPECT_EQ(groups[0].Name(), L"Group01");
  EXPECT_FALSE(groups[0].IsDeleted());
  EXPECT_EQ(doc->LookupObject(id)->Attributes().Groups(), std::vector<int>{0});

  // Redone, the second group comes back where it was, as it was.
  ASSERT_TRUE(doc->Redo());
  ASSERT_TRUE(doc->Redo());
  ASSERT_EQ(groups.GroupCount(), 2);
  EXPECT_TRUE(groups[0].IsDeleted());
  EXPECT_EQ(groups[1].Name(), L"Group01");
  EXPECT_EQ(groups[1].m_id, second);
  EXPECT_EQ(doc->LookupObject(id)->Attributes().Groups(), std::vector<int>{1});

  // Every step undone: no group at all, and a new one takes the first index.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(groups.GroupCount(), 0);
  EXPECT_TRUE(doc->LookupObject(id)->Attributes().Groups().empty());
  Step([&] { EXPECT_EQ(groups.AddGroup(L"Again", {id}), 0); });
}

TEST_F(GroupUndoTest, AGroupAddedAsStoredKeepsItsNameWhenDeletedAndRefusesALiveClash) {
  CRhinoGroupTable& groups = doc->m_group_table;
  CRhinoGroup live;
  live.m_name = L"Wheels";
  ASSERT_EQ(groups.AddGroup(live), 0);
  CRhinoGroup gone = live;
  gone.m_deleted = true;
  ASSERT_EQ(groups.AddGroup(gone), 1);
  EXPECT_EQ(groups[1].Name(), L"Wheels");
  EXPECT_TRUE(groups[1].IsDeleted());
  EXPECT_EQ(groups.FindGroup(L"wheels"), 0);

  live.m_name = L"WHEELS";
  EXPECT_EQ(groups.AddGroup(live), -1);
  live.m_name = L"";
  ASSERT_EQ(groups.AddGroup(live), 2);
  EXPECT_EQ(groups[2].Name(), L"Group01");
  EXPECT_EQ(groups.GroupCount(), 3);
}

}  // namespace
