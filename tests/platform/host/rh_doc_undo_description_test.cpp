// The description of the undo record the next Undo replays.
#include "host_test_support.h"

namespace {

using UndoDescriptionTest = hosttest::HostTest;

TEST_F(UndoDescriptionTest, NamesTheRecordTheNextUndoReplays) {
  EXPECT_EQ(doc->NextUndoRecordDescription(), ON_wString());
  for (const wchar_t* name : {L"first", L"second"}) {
    const unsigned int sn = doc->BeginUndoRecordEx(name);
    ASSERT_NE(sn, 0u);
    doc->AddPointObject(ON_3dPoint(0, 0, 0));
    doc->EndUndoRecord(sn);
  }
  // A record without changes is dropped and names nothing.
  doc->EndUndoRecord(doc->BeginUndoRecordEx(L"empty"));
  EXPECT_EQ(doc->NextUndoRecordDescription(), ON_wString(L"second"));
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->NextUndoRecordDescription(), ON_wString(L"first"));
  ASSERT_TRUE(doc->Undo());
  EXPECT_EQ(doc->NextUndoRecordDescription(), ON_wString());
}

}  // namespace
