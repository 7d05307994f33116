// Renaming a group through the group table: refusals, and undo/redo of the name.
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "rh_doc.h"

namespace {

class GroupModifyTest : public hosttest::HostTest {};

TEST_F(GroupModifyTest, RenamesALiveGroupUndoablyAndRefusesWhatWouldClash) {
  CRhinoGroupTable& groups = doc->m_group_table;
  const int wheels = groups.AddGroup(L"Wheels");
  const int doors = groups.AddGroup(L"Doors");
  const int gone = groups.AddGroup(L"Gone");
  ASSERT_TRUE(groups.DeleteGroup(gone));
  const ON_UUID id = groups[wheels].m_id;

  // The edit starts from a copy of the stored group, so the id and index go in as they were and
  // the name is the one thing that differs. Writing to the copy changes nothing in the table until
  // ModifyGroup accepts it.
  CRhinoGroup renamed = groups[wheels];
  renamed.m_name = L"Front wheels";
  const unsigned int sn = doc->BeginUndoRecordEx(L"rename");
  ASSERT_TRUE(groups.ModifyGroup(renamed, wheels, true));
  doc->EndUndoRecord(sn);
  EXPECT_EQ(groups[wheels].Name(), L"Front wheels");
  EXPECT_EQ(groups[wheels].m_id, id);
  EXPECT_EQ(groups[wheels].Index(), wheels);
  EXPECT_TRUE(doc->IsModified());

  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(groups[wheels].Name(), L"Wheels");
  ASSERT_TRUE(doc->Redo());
  EXPECT_EQ(groups[wheels].Name(), L"Front wheels");

  // Each row is refused for its own reason: "doors" clashes with the live "Doors" without regard
  // to case, gone is a deleted group, and -1 and 99 lie outside the table.
  struct Refusal {
    const wchar_t* name;
    int index;
  } refusals[] = {{L"", wheels}, {L"doors", wheels}, {L"New", gone}, {L"New", -1}, {L"New", 99}};
  for (const Refusal& r : refusals) {
    CRhinoGroup g;
    g.m_name = r.name;
    EXPECT_FALSE(groups.ModifyGroup(g, r.index)) << r.index;
  }
  EXPECT_EQ(groups[doors].Name(), L"Doors");
  EXPECT_EQ(groups[gone].Name(), L"Gone");
}

}  // namespace
