// Construction history in the document (records, the automatic and the
// explicit update of descendants, the recording switches), block
// definitions with their instances, and extrusion objects.
#include "host_test_support.h"

#include <functional>

namespace {

using hosttest::PointOf;

// Makes a point one unit above a point object, with history; replays the same.
class CCommandLift : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return L"TestLift"; }
  // Puts the output at the input plus one unit in z, then ties the two together with a record only
  // when the history manager says this command is being recorded. The caller must set inputId to a
  // live point object beforehand, because the lookup is used without a check.
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    const CRhinoObject* input = doc.LookupObject(inputId);
    made = doc.AddPointObject(PointOf(input) + ON_3dVector(0, 0, 1));
    if (RhinoHistoryManager(doc)->RecordingThisCommand()) {
      CRhinoHistory history(*this);
      // ReplayHistory accepts no version but this one, so the two numbers must change together
      // whenever the stored values change their meaning.
      history.SetHistoryVersion(3);
      // Value 0 holds the reference to the input. ReplayHistory reads it back under the same
      // number, and it is what makes the input an antecedent of the record.
      history.SetObjRefValue(0, CRhinoObjRef(input));
      // The record is attached after the output has been added to the document, since it is the
      // added object that it names as its descendant.
      doc.HistoryRecordTable().CreateObjectHistory(made, history);
    }
    return success;
  }
  // Computes the output again from the input's present position, not from the old output, so
  // repeated replays do not pile up offsets. An input moved from z 0 to z 5 gives 6, whatever the
  // output's z was before.
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    // Counted before the checks, so a replay that is turned down counts as well.
    ++replays;
    CRhinoObjRef ref;
    // Returning false before a pair is touched leaves the existing outputs without a replacement.
    if (record.HistoryVersion() != 3 || !record.GetRhinoObjRef(0, ref)) return false;
    const ON_3dPoint p = PointOf(ref.Object()) + ON_3dVector(0, 0, 1);
    // In each pair, slot 0 is the existing output and slot 1 receives its replacement. The
    // attributes are taken from slot 0, so layer, name and the like survive the replay.
    for (CRhinoObjectPair& pair : pairs)
      pair.m_object[1] = CRhinoObject::CreateForGeometry(new ON_Point(p), pair.m_object[0]->Attributes());
    return true;
  }
  ON_UUID inputId = ON_nil_uuid;
  // The output of the latest run. Lift turns it into an id at once, because a replay puts another
  // object under that id and the pointer is no use after that.
  const CRhinoObject* made = nullptr;
  int replays = 0;

 private:
  // Made once for each command object and then constant. Records store this id to name the command
  // that replays them, so it must not change between RunCommand and ReplayHistory.
  ON_UUID m_id = ON_CreateUuid();
};

// Drives history through two commands: one makes an output from an input, the other moves an
// object so that its descendants become stale. Both are members, so each test starts with fresh
// commands and a replay count of zero.
class HistoryTest : public hosttest::HostTest {
 protected:
  CCommandLift lift;
  hosttest::ScriptedCommand move{L"TestMoveUp"};
  // The target of the move command. The command's body reads it when it runs, so MoveUp must set
  // it before calling Run.
  ON_UUID moved = ON_nil_uuid;

  void SetUp() override {
    HostTest::SetUp();
    move.body = [this](const CRhinoCommandContext& context) {
      // Moving inside a command matters: the automatic update happens at the end of the command,
      // and the move and the replays share its undo record.
      context.Document()->TransformObject(CRhinoObjRef(moved), ON_Xform::TranslationTransformation(0, 0, 5));
      return CRhinoCommand::success;
    };
  }
  // The lifted copy of a new point at x, with history.
  ON_UUID Lift(const ON_UUID& input) {
    // The command takes no input from the macro, so the id has to be in place before the command
    // runs.
    lift.inputId = input;
    EXPECT_TRUE(Run(L"TestLift").Ok());
    return lift.made ? lift.made->Id() : ON_nil_uuid;
  }
  void MoveUp(const ON_UUID& id) {
    moved = id;
    EXPECT_TRUE(Run(L"TestMoveUp").Ok());
  }
  // Looks the object up afresh on each call, since moves and replays replace the object while the
  // id stays the same.
  double Z(const ON_UUID& id) { return PointOf(doc->LookupObject(id)).z; }
};

// Recording is never switched on here, so Lift makes a plain point. When the input goes from z 0
// to z 5, the output stays at z 1 and the replay function is not called.
TEST_F(HistoryTest, WithoutRecordingNoRecordIsMadeAndNothingFollows) {
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(1, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  EXPECT_EQ(doc->LookupObject(b)->HistoryRecord(), nullptr);
  MoveUp(a);
  EXPECT_EQ(Z(b), 1.0);
  EXPECT_EQ(lift.replays, 0);
}

TEST_F(HistoryTest, ADescendantFollowsItsInputAtTheEndOfTheCommandAndUndoTakesBothBack) {
  // Must come before Lift, because the command asks about recording while it runs.
  RhinoHistoryManager(*doc)->EnableHistoryRecording(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(1, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  const CRhinoHistoryRecord* record = doc->LookupObject(b)->HistoryRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->IsAntecedent(a));
  EXPECT_EQ(doc->HistoryRecordTable().RecordsOfAntecedent(a).size(), 1u);
  // The serial number belongs to the object in memory, not to its id. A different number after the
  // move shows that the replay put a new object in place of the old one.
  const unsigned int before = doc->LookupObject(b)->RuntimeSerialNumber();

  MoveUp(a);
  EXPECT_EQ(Z(a), 5.0);
  EXPECT_EQ(Z(b), 6.0);  // same id, new geometry
  EXPECT_NE(doc->LookupObject(b)->RuntimeSerialNumber(), before);
  // One command, one replay: the counter would show a second pass over the same output.
  EXPECT_EQ(lift.replays, 1);
  EXPECT_NE(doc->LookupObject(b)->HistoryRecord(), nullptr);  // the record stays with the id

  ASSERT_TRUE(doc->Undo());  // one record holds the move and the replay
  EXPECT_EQ(Z(a), 0.0);
  EXPECT_EQ(Z(b), 1.0);
  // Nothing changed since: an explicit update replays nothing more than the undo made stale.
  RhinoHistoryManager(*doc)->UpdateDescendants();
  EXPECT_EQ(Z(b), 1.0);
}

// Builds the chain a, b, c at z 0, 1 and 2, where b is both the output of one record and the input
// of the next. After a moves to 5, one explicit call must bring b to 6 and then c to 7.
TEST_F(HistoryTest, WithUpdateOffOnlyAnExplicitUpdateRebuildsAndChainsFollowInOneCall) {
  RhinoHistoryManager(*doc)->EnableHistoryRecording(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  const ON_UUID c = Lift(b);
  // Switched off only after both records exist. Recording itself stays on, as the two switches are
  // independent.
  RhinoHistoryManager(*doc)->EnableHistoryUpdate(false);
  MoveUp(a);
  // The idle pass is the other moment at which stale outputs are rebuilt, so the test runs one to
  // show that the switch holds there too.
  vorlane::host::RunIdlePass();
  EXPECT_EQ(Z(b), 1.0);
  EXPECT_EQ(Z(c), 2.0);
  // The result counts the rebuilt outputs. Both are done in one call, and b has to come first:
  // replaying c from the old b would give 2 again instead of 7.
  EXPECT_EQ(RhinoHistoryManager(*doc)->UpdateDescendants(), 2);
  EXPECT_EQ(Z(b), 6.0);
  EXPECT_EQ(Z(c), 7.0);
  EXPECT_EQ(RhinoHistoryManager(*doc)->UpdateDescendants(), 0);  // nothing is stale any more
}

TEST_F(HistoryTest, ChangesOutsideCommandsAreFollowedAtTheNextIdlePass) {
  RhinoHistoryManager(*doc)->EnableHistoryRecording(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  // Called straight on the document, so there is no end of a command to set off the update. The
  // output keeps z 1 until the idle pass, then becomes -3 + 1 = -2.
  doc->TransformObject(CRhinoObjRef(a), ON_Xform::TranslationTransformation(0, 0, -3));
  EXPECT_EQ(Z(b), 1.0);
  vorlane::host::RunIdlePass();
  EXPECT_EQ(Z(b), -2.0);
}

TEST_F(HistoryTest, RecordNextCommandCoversOneCommandOnly) {
  CRhinoHistoryManager& history = *RhinoHistoryManager(*doc);
  // General recording stays off in this test, so a record on b can come only from this one-time
  // request.
  history.SetRecordNextCommand(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  // The first command used the request up, so the second Lift from the same input makes an output
  // without a record.
  EXPECT_FALSE(history.RecordNextCommand());
  const ON_UUID c = Lift(a);
  EXPECT_NE(doc->LookupObject(b)->HistoryRecord(), nullptr);
  EXPECT_EQ(doc->LookupObject(c)->HistoryRecord(), nullptr);
}

TEST_F(HistoryTest, AMissingInputIsReportedAndLeavesTheOutputAlone) {
  RhinoHistoryManager(*doc)->EnableHistoryRecording(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  // Only the input goes. The output and its record both outlive it, and the record then reports
  // the missing antecedent.
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(a)));
  const CRhinoHistoryRecord* record = doc->LookupObject(b)->HistoryRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->MissingAntecedents());
  // Zero means no output was rebuilt. The output keeps the position it had instead of being
  // deleted or moved.
  EXPECT_EQ(RhinoHistoryManager(*doc)->UpdateDescendants(), 0);
  EXPECT_EQ(Z(b), 1.0);
}

// Adds the same record over and over, changing one thing at a time, so that each refusal has a
// single cause.
TEST_F(HistoryTest, StoredRecordsNeedLiveOutputsWithoutARecordAndAFreshId) {
  const ON_UUID out = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  ON_HistoryRecord r;
  r.m_record_id = ON_CreateUuid();
  r.m_command_id = lift.CommandUUID();
  r.AddDescendant(ON_CreateUuid());
  EXPECT_FALSE(doc->HistoryRecordTable().AddRecord(r));  // no such output
  r.m_descendants = {out};
  EXPECT_TRUE(doc->HistoryRecordTable().AddRecord(r));
  EXPECT_FALSE(doc->HistoryRecordTable().AddRecord(r));  // the id is taken
  // With a fresh record id, the one thing left to refuse is that the output already belongs to the
  // first record.
  r.m_record_id = ON_CreateUuid();
  EXPECT_FALSE(doc->HistoryRecordTable().AddRecord(r));  // the output has a record
  EXPECT_EQ(doc->HistoryRecordTable().RecordCount(), 1);
}

// ---- blocks ----

TEST_F(HistoryTest, InstancesShowTheirDefinitionWhereTheyArePlaced) {
  CRhinoInstanceDefinitionTable& table = doc->InstanceDefinitionTable();
  // The test owns the box and the table is handed plain pointers to const geometry, so the box
  // must stay alive until AddInstanceDefinition returns.
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 1))));
  // Lies outside the box on purpose, so the definition's bounds run from (-1, 0, 0) to (2, 1, 1).
  // Moved by 10 in x, they become (9, 0, 0) to (12, 1, 1), which shows that both pieces count.
  const ON_Point point(ON_3dPoint(-1, 0, 0));
  const int index = table.AddInstanceDefinition(L"Crate", {box.get(), &point});
  ASSERT_EQ(index, 0);
  EXPECT_EQ(table.FindInstanceDefinition(L"crate"), 0);
  EXPECT_EQ(table.FindInstanceDefinition(table[0].Id()), 0);
  EXPECT_EQ(table.AddInstanceDefinition(L"CRATE", {&point}), -1);  // the name is taken
  EXPECT_EQ(table.AddInstanceDefinition(L"Empty", std::vector<const ON_Geometry*>{}), -1);

  const CRhinoInstanceObject* instance = doc->AddInstanceObject(index, ON_Xform::TranslationTransformation(10, 0, 0));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->ObjectType(), ON::instance_reference);
  EXPECT_EQ(instance->InstanceDefinition(), &table[0]);
  EXPECT_EQ(instance->BoundingBox().m_min, ON_3dPoint(9, 0, 0));
  EXPECT_EQ(instance->BoundingBox().m_max, ON_3dPoint(12, 1, 1));
  EXPECT_STREQ(instance->ShortDescription(false), L"block instance");

  // Moving the instance moves its placement and its box.
  const CRhinoObject* moved = doc->TransformObject(CRhinoObjRef(instance), ON_Xform::TranslationTransformation(0, 5, 0));
  // The test goes on with the object that TransformObject returned, not with the one it passed in.
  // The cast also checks that the moved object is still an instance and was not turned into other
  // geometry.
  const auto* movedInstance = dynamic_cast<const CRhinoInstanceObject*>(moved);
  ASSERT_NE(movedInstance, nullptr);
  EXPECT_EQ(movedInstance->InstanceXform() * ON_3dPoint(0, 0, 0), ON_3dPoint(10, 5, 0));
  EXPECT_EQ(movedInstance->BoundingBox().m_min, ON_3dPoint(9, 5, 0));

  // Its box is the definition's in the present placement, whatever turns led
  // there: turned 30 degrees and back it is the box it started with, and a
  // quarter turn gives the turned crate's box exactly.
  const ON_3dPoint centre(10.5, 5.5, 0.5);
  // The turns are about the centre of the box, which is 3 wide and 1 deep. Boxing the turned box
  // again at each step would make it about 3.10 by 2.37 at 30 degrees and about 3.87 wide after
  // turning back, far beyond the tolerance below.
  const CRhinoObject* turned = doc->TransformObject(CRhinoObjRef(movedInstance), ON_Xform::RotationTransformation(ON_PI / 6, ON_3dVector(0, 0, 1), centre));
  ASSERT_NE(turned, nullptr);
  turned = doc->TransformObject(CRhinoObjRef(turned), ON_Xform::RotationTransformation(-ON_PI / 6, ON_3dVector(0, 0, 1), centre));
  ASSERT_NE(turned, nullptr);
  EXPECT_LE(turned->BoundingBox().m_min.DistanceTo(ON_3dPoint(9, 5, 0)), 1e-12);
  EXPECT_LE(turned->BoundingBox().m_max.DistanceTo(ON_3dPoint(12, 6, 1)), 1e-12);
  // A quarter turn swaps the half sizes 1.5 and 0.5 about (10.5, 5.5). So x runs from 10 to 11 and
  // y from 4 to 7, while z stays as it was.
  turned = doc->TransformObject(CRhinoObjRef(turned), ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 0, 1), centre));
  ASSERT_NE(turned, nullptr);
  EXPECT_LE(turned->BoundingBox().m_min.DistanceTo(ON_3dPoint(10, 4, 0)), 1e-12);
  EXPECT_LE(turned->BoundingBox().m_max.DistanceTo(ON_3dPoint(11, 7, 1)), 1e-12);

  // An instance of a definition the document does not have is refused.
  auto* stray = new ON_InstanceRef();
  // A new id that no definition in the table carries. The reference gets a valid box as well, so
  // the missing definition is the reason for the refusal.
  stray->m_instance_definition_uuid = ON_CreateUuid();
  stray->m_bbox = ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
  std::unique_ptr<CRhinoObject> strayObject(CRhinoObject::CreateForGeometry(stray, ON_3dmObjectAttributes()));
  EXPECT_FALSE(doc->AddObject(strayObject.get()));
}

// A block holding a box and a nested block of one point: exploding it opens
// the nested block (or keeps it whole) with the composed placements.
TEST_F(HistoryTest, ExplodedInstancesGivePiecesWithTheirPlacements) {
  // The inner definition must be added first, because the outer one refers to it by id and the
  // table refuses a reference it cannot resolve.
  CRhinoInstanceDefinitionTable& table = doc->InstanceDefinitionTable();
  const ON_Point inner(ON_3dPoint(1, 0, 0));
  const int innerIndex = table.AddInstanceDefinition(L"Pin", {&inner});
  ASSERT_EQ(innerIndex, 0);
  ON_InstanceRef nested;
  nested.m_instance_definition_uuid = table[innerIndex].Id();
  nested.m_xform = ON_Xform::TranslationTransformation(0, 3, 0);
  // The bounds of the nested block in the outer block's space: the point (1, 0, 0) moved by (0, 3,
  // 0), so both corners are (1, 3, 0).
  nested.m_bbox = ON_BoundingBox(ON_3dPoint(1, 3, 0), ON_3dPoint(1, 3, 0));
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  // The order given here is the order in which the pieces come out of Explode: the box first, then
  // what the nested block holds.
  const int outerIndex = table.AddInstanceDefinition(L"Crate", {box.get(), &nested});
  ASSERT_EQ(outerIndex, 1);
  // A nested block must name a definition the table holds.
  ON_InstanceRef unknown = nested;
  unknown.m_instance_definition_uuid = ON_CreateUuid();
  EXPECT_EQ(table.AddInstanceDefinition(L"Stray", {&unknown}), -1);

  const ON_Xform place = ON_Xform::TranslationTransformation(10, 0, 0);
  const CRhinoInstanceObject* instance = doc->AddInstanceObject(outerIndex, place);
  ASSERT_NE(instance, nullptr);

  std::vector<CRhinoInstanceObjectPiece> pieces;
  // With true, nested blocks are opened down to plain geometry. The pieces own their objects and
  // belong to no document, so the caller must apply m_xform to place them.
  ASSERT_TRUE(instance->Explode(pieces, true));
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_TRUE(pieces[0].m_object && pieces[1].m_object);
  EXPECT_EQ(pieces[0].m_object->ObjectType(), ON::brep_object);
  EXPECT_EQ(pieces[0].m_object->Document(), nullptr);
  EXPECT_EQ(pieces[0].m_xform * ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));
  EXPECT_EQ(pieces[1].m_object->ObjectType(), ON::point_object);
  // The piece keeps its geometry in the inner block's space. Its transform combines both
  // placements: (1, 0, 0) goes to (1, 3, 0) through the nested block and then to (11, 3, 0)
  // through the outer one.
  EXPECT_EQ(pieces[1].m_xform * hosttest::PointOf(pieces[1].m_object.get()), ON_3dPoint(11, 3, 0));

  pieces.clear();
  ASSERT_TRUE(instance->Explode(pieces, false));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1].m_object->ObjectType(), ON::instance_reference);
  // A nested block kept whole still carries its own shift of 3 in y, so the piece's transform is
  // the outer placement alone. Including the shift here would apply it twice.
  EXPECT_EQ(pieces[1].m_xform * ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));

  // An instance outside a document has no definition to open.
  std::unique_ptr<CRhinoObject> loose(instance->DuplicateRhinoObject());
  pieces.clear();
  // The duplicate still has its placement, but the definition is looked up through the document,
  // which it does not have. The call fails and leaves the cleared list empty.
  EXPECT_FALSE(static_cast<const CRhinoInstanceObject*>(loose.get())->Explode(pieces, true));
  EXPECT_TRUE(pieces.empty());
}

TEST_F(HistoryTest, ExtrusionsAreObjectsOfTheirOwnKind) {
  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line({0, 0, 0}, {4, 0, 0})));
  // The line of length 4 along x is swept 2 units in z, which gives the far corner (4, 0, 2)
  // checked below.
  std::unique_ptr<ON_Extrusion> e(ON_Extrusion::CreateFrom3dCurve(line, ON_3dVector(0, 0, 2)));
  ASSERT_TRUE(e);
  const CRhinoExtrusionObject* object = doc->AddExtrusionObject(*e);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ObjectType(), ON::extrusion_object);
  EXPECT_STREQ(object->ShortDescription(false), L"extrusion");
  ASSERT_NE(object->Extrusion(), nullptr);
  EXPECT_EQ(object->BoundingBox().m_max, ON_3dPoint(4, 0, 2));
}

}  // namespace

namespace {

TEST_F(HistoryTest, TheNewIdSwitchReplacesAnOutputByANewObjectThatTheRecordNames) {
  CRhinoHistoryManager& history = *RhinoHistoryManager(*doc);
  history.EnableHistoryRecording(true);
  const ON_UUID a = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const ON_UUID b = Lift(a);
  // Remembered by the record's own id, because the output's id is about to change and could no
  // longer lead to the record.
  const ON_UUID recordId = doc->LookupObject(b)->HistoryRecord()->HistoryRecordId();
  // Keeps MoveUp from replaying at its end, so the replacement happens in the explicit call below,
  // where its count can be checked.
  history.EnableHistoryUpdate(false);
  history.SetReplacesWithNewIds(true);
  MoveUp(a);
  EXPECT_EQ(history.UpdateDescendants(), 1);
  ASSERT_TRUE(doc->LookupObject(b));
  // The old output can still be looked up by its id, but only as a deleted object, so finding an
  // id does not prove that the object is live.
  EXPECT_TRUE(doc->LookupObject(b)->IsDeleted());
  const CRhinoHistoryRecord* record = doc->HistoryRecordTable().FindRecord(recordId);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->m_descendants.size(), 1u);
  // The record now names the replacement in place of b, so later changes of the input reach the
  // new object. Its z is 5 + 1 = 6, and it leads back to the same record.
  const ON_UUID fresh = record->m_descendants[0];
  EXPECT_NE(fresh, b);
  EXPECT_EQ(Z(fresh), 6.0);
  EXPECT_EQ(doc->LookupObject(fresh)->HistoryRecord(), record);
}

}  // namespace
