// The frame access layer on document objects: precedence of the stored
// forms, writes that keep both in step, the batch cache, default frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/document_fixture.h"
#include "common/ProxyLink.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace BasePointInterop;

// Checks how a frame is read from and written to document objects, where it can be stored as
// attribute strings, as user data on the geometry, or both. Reads prefer the strings for the point
// and take the rest from the user data; writes go to the document, or to a batch cache while one
// is in scope. Later tests read first so that the read memo holds an entry, then change the object
// through edits, undo, replacement or watchers, and expect the next read to follow. Objects are
// kept by id and looked up again after a change.
class InteropTest : public DocumentTest {
 protected:

  // A point object, optionally carrying user data and attribute strings.
  const CRhinoObject* AddPoint(const ON_3dPoint& at, const CXYZBasePointUserData* data = nullptr,
                               const wchar_t* basePointText = nullptr) {
    ON_3dmObjectAttributes a;
    if (basePointText) a.SetUserString(L"XYZ.BasePoint", basePointText);
    if (!data) return doc->AddPointObject(at, &a);
    ON_Point* point = new ON_Point(at);
    // The geometry takes ownership of attached user data, so it gets a heap copy and the caller's
    // record stays its own.
    point->AttachUserData(new CXYZBasePointUserData(*data));
    CRhinoObject* object = CRhinoObject::CreateForGeometry(point, a);
    EXPECT_TRUE(doc->AddObject(object));
    return object;
  }
  // A change can put a new instance under the same id, so tests fetch the object again instead of
  // keeping the pointer.
  const CRhinoObject* Lookup(const ON_UUID& id) { return doc->LookupObject(id); }

};

CXYZBasePointUserData RotatedData(const ON_3dPoint& p) {
  CXYZBasePointUserData d;
  d.SetBasePoint(p);
  // A quarter turn about z, still right-handed. An x axis of (0, 1, 0) in a result can therefore
  // be told from the world axis (1, 0, 0).
  d.SetAxes(ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1));
  d.SetExtents(ON_3dVector(2, 4, 6));
  return d;
}

TEST_F(InteropTest, AttributePointWinsAndUserDataCompletesAxesAndExtents) {
  // The point (9, 9, 9) differs from both the string point and the geometry, so it would show at
  // once if the wrong source won.
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(9, 9, 9));
  const CRhinoObject* object = AddPoint(ON_3dPoint(0, 0, 0), &data, L"1 2 3");
  XYZFrame f;
  ASSERT_TRUE(GetFrame(object, f));
  EXPECT_EQ(f.point, ON_3dPoint(1, 2, 3));
  EXPECT_TRUE(f.hasFrame);
  // The axes come from the user data, but the origin follows the string point and does not stay at
  // (9, 9, 9).
  EXPECT_EQ(f.frame.origin, ON_3dPoint(1, 2, 3));
  EXPECT_EQ(f.frame.xaxis, ON_3dVector(0, 1, 0));
  EXPECT_TRUE(f.hasExtents);
  EXPECT_EQ(f.extents, ON_3dVector(2, 4, 6));
  XYZFrame a;
  ASSERT_TRUE(GetFrameFromAttributes(object, a));
  // The strings alone hold no axes, which shows that those in the combined read came from the user
  // data.
  EXPECT_FALSE(a.hasFrame);
}

TEST_F(InteropTest, UserDataOnlyObjects) {
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(5, 6, 7));
  const CRhinoObject* object = AddPoint(ON_3dPoint(0, 0, 0), &data);
  XYZFrame f, a;
  ASSERT_TRUE(GetFrame(object, f));
  EXPECT_EQ(f.point, ON_3dPoint(5, 6, 7));
  EXPECT_EQ(f.frame.xaxis, ON_3dVector(0, 1, 0));
  // This reader looks at the strings only and does not fall back to the user data. A failed read
  // leaves the frame without a point.
  EXPECT_FALSE(GetFrameFromAttributes(object, a));
  EXPECT_FALSE(a.hasPoint);
  XYZFrame none;
  EXPECT_FALSE(GetFrame(AddPoint(ON_3dPoint(1, 1, 1)), none));
  EXPECT_FALSE(none.hasPoint);
}

TEST_F(InteropTest, WriteFrameKeepsBothFormsInStepAndUnchangedFramesLeaveNoUndo) {
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(0, 0, 0));
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), &data)->Id();
  XYZFrame f;
  f.hasPoint = true;
  f.point = ON_3dPoint(3, 2, 1);
  f.hasFrame = true;
  // The plane's axes differ from those of RotatedData, so stale user data would show in the checks
  // below.
  f.frame = ON_Plane(f.point, ON_3dVector(0, 0, 1), ON_3dVector(1, 0, 0));
  f.hasExtents = true;
  f.extents = ON_3dVector(1, 1, 1);

  unsigned int record = doc->BeginUndoRecordEx(L"write");
  ASSERT_TRUE(WriteFrame(*doc, id, f));
  doc->EndUndoRecord(record);
  // Counted after the first write, as the base for showing that the second adds no record.
  const int records = doc->UndoRecordCount();
  XYZFrame fromStrings, fromData;
  ASSERT_TRUE(GetFrameFromAttributes(Lookup(id), fromStrings));
  ASSERT_TRUE(GetFrameFromUserData(Lookup(id), fromData));
  EXPECT_EQ(fromStrings.point, f.point);
  EXPECT_EQ(fromData.point, f.point);
  EXPECT_EQ(fromData.frame.xaxis, ON_3dVector(0, 0, 1));
  EXPECT_EQ(fromData.extents, ON_3dVector(1, 1, 1));

  // A replaced object gets another serial number, so an equal one shows that writing the same
  // frame did not touch the object.
  const unsigned int serial = Lookup(id)->RuntimeSerialNumber();
  record = doc->BeginUndoRecordEx(L"again");
  ASSERT_TRUE(WriteFrame(*doc, id, f));
  doc->EndUndoRecord(record);
  EXPECT_EQ(Lookup(id)->RuntimeSerialNumber(), serial);
  EXPECT_EQ(doc->UndoRecordCount(), records);

  // Undo takes both forms back.
  ASSERT_TRUE(doc->Undo());
  XYZFrame undone;
  EXPECT_FALSE(GetFrameFromAttributes(Lookup(id), undone));
  ASSERT_TRUE(GetFrameFromUserData(Lookup(id), undone));
  EXPECT_EQ(undone.point, ON_3dPoint(0, 0, 0));
}

TEST_F(InteropTest, WriteFrameNeverAttachesUserDataAndRefusesBadInput) {
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0))->Id();
  XYZFrame f;
  EXPECT_FALSE(WriteFrame(*doc, id, f));  // no point
  f.hasPoint = true;
  f.point = ON_3dPoint(1, 2, 3);
  // An id that no object has is refused even though the frame itself is good.
  EXPECT_FALSE(WriteFrame(*doc, ON_CreateUuid(), f));
  ASSERT_TRUE(WriteFrame(*doc, id, f));
  // On an object without user data the write stores strings only.
  EXPECT_EQ(CXYZBasePointUserData::Get(Lookup(id)->Geometry()), nullptr);
  XYZFrame bad = f;
  bad.point = ON_3dPoint(std::nan(""), 0, 0);
  // One coordinate that is not a number refuses the whole write, and the point stored before stays
  // readable.
  EXPECT_FALSE(WriteFrame(*doc, id, bad));
  XYZFrame read;
  ASSERT_TRUE(GetFrame(Lookup(id), read));
  EXPECT_EQ(read.point, ON_3dPoint(1, 2, 3));
  // A deleted object takes no frame.
  doc->DeleteObject(CRhinoObjRef(id));
  // A new point, so that the refusal cannot be confused with the shortcut for unchanged frames.
  f.point = ON_3dPoint(4, 4, 4);
  EXPECT_FALSE(WriteFrame(*doc, id, f));
}

TEST_F(InteropTest, BatchCacheServesReadsAndKeepsWritesInMemory) {
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), nullptr, L"1 2 3")->Id();
  const ON_UUID other = AddPoint(ON_3dPoint(0, 0, 0), nullptr, L"4 5 6")->Id();
  XYZFrameBatchCache cache;
  cache[other] = XYZFrame();  // a cached record without a point hides the document's frame
  {
    BatchCacheScope scope(cache);
    EXPECT_TRUE(IsBatchCacheActive());
    XYZFrame f;
    EXPECT_FALSE(GetFrame(Lookup(other), f));
    EXPECT_FALSE(GetFrameFromAttributes(Lookup(other), f));
    // The cache has no record for this id yet, so the read goes through to the document.
    ASSERT_TRUE(GetFrame(Lookup(id), f));
    f.point = ON_3dPoint(7, 7, 7);
    // The nil id is refused here too, although the write would only go to memory.
    EXPECT_FALSE(WriteFrame(*doc, ON_nil_uuid, f));
    // Goes to the cache alone: reads within the scope give (7, 7, 7), while the document still
    // says (1, 2, 3) once the scope has ended.
    ASSERT_TRUE(WriteFrame(*doc, id, f));
    XYZFrame again;
    ASSERT_TRUE(GetFrame(Lookup(id), again));
    EXPECT_EQ(again.point, ON_3dPoint(7, 7, 7));
    // Another thread sees no cache.
    bool otherThreadActive = true;
    // Joined at once, so the flag is settled before it is checked. It starts as true, so a thread
    // that did nothing would fail the test.
    std::thread([&] { otherThreadActive = IsBatchCacheActive(); }).join();
    EXPECT_FALSE(otherThreadActive);
    // Scopes nest; the inner cache hides the outer one.
    XYZFrameBatchCache inner;
    {
      BatchCacheScope innerScope(inner);
      XYZFrame fromDoc;
      // The inner cache is empty, so the read reaches the document and does not see the (7, 7, 7)
      // held by the outer one.
      ASSERT_TRUE(GetFrame(Lookup(id), fromDoc));
      EXPECT_EQ(fromDoc.point, ON_3dPoint(1, 2, 3));
    }
    // The test never put this id in itself; the entry comes from the calls inside the scope and
    // survives the inner one.
    EXPECT_TRUE(cache.count(id));
  }
  EXPECT_FALSE(IsBatchCacheActive());
  XYZFrame after;
  ASSERT_TRUE(GetFrame(Lookup(id), after));
  EXPECT_EQ(after.point, ON_3dPoint(1, 2, 3));
}

TEST_F(InteropTest, DefaultFramesFromBoxesAndGroupsWithoutProxies) {
  ON_3dmObjectAttributes named;
  const CRhinoObject* a = doc->AddPointObject(ON_3dPoint(0, 0, 0));
  const CRhinoObject* b = doc->AddPointObject(ON_3dPoint(4, 2, 0));
  named.m_name = L"Helper_PROXY";
  // Links the proxy to its source object. The far position it gets next would pull the group box
  // centre to (50, 50, 50) if the proxy were counted.
  named.SetUserString(kProxySourceIdKey, ON_UuidToString(b->Id()).Array());
  const CRhinoObject* proxy = doc->AddPointObject(ON_3dPoint(100, 100, 100), &named);
  EXPECT_TRUE(IsProxyObject(*doc, proxy));
  EXPECT_FALSE(IsProxyObject(*doc, a));
  doc->GroupTable().AddGroup(L"G", {a->Id(), b->Id(), proxy->Id()});
  // Grouping changes the object's attributes, so the current version is fetched before its groups
  // are used.
  a = Lookup(a->Id());

  XYZFrame own, group;
  ASSERT_TRUE(MakeDefaultFrame(*doc, a, own, false));
  EXPECT_EQ(own.point, ON_3dPoint(0, 0, 0));
  EXPECT_TRUE(own.hasFrame);
  EXPECT_FALSE(own.hasExtents);
  ASSERT_TRUE(MakeDefaultFrame(*doc, a, group, true));
  // The box of the two real points runs from (0, 0, 0) to (4, 2, 0), and the frame sits at its
  // centre.
  EXPECT_EQ(group.point, ON_3dPoint(2, 1, 0));
  EXPECT_EQ(group.frame.xaxis, ON_3dVector(1, 0, 0));

  XYZFrame noBox;
  // Without an object there is no box, and the frame falls back to the world origin instead of
  // failing.
  ASSERT_TRUE(MakeDefaultFrame(*doc, nullptr, noBox, false));
  EXPECT_EQ(noBox.point, ON_3dPoint(0, 0, 0));
}

TEST_F(InteropTest, TransformFrameFollowsTheTransform) {
  XYZFrame none;
  // A frame without a point has nothing to transform, so the call fails and leaves it without one.
  EXPECT_FALSE(TransformFrame(ON_Xform::TranslationTransformation(1, 0, 0), none));
  EXPECT_FALSE(none.hasPoint);

  XYZFrame f;
  f.hasPoint = true;
  f.point = ON_3dPoint(1, 0, 0);
  f.hasExtents = true;
  // The middle extent is exactly the length that counts as zero, so it comes out as 0 and is not
  // scaled to three times itself. The others go from 1 to 3 and from 2 to 6.
  f.extents = ON_3dVector(1, kXYZZeroLength, 2);
  ASSERT_TRUE(TransformFrame(ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 3), f));
  // The input had no axes; the transform fills them in, and the mirror below then works on this
  // result.
  EXPECT_TRUE(f.hasFrame);
  EXPECT_EQ(f.point, ON_3dPoint(3, 0, 0));
  EXPECT_NEAR(f.extents.x, 3, 1e-12);
  EXPECT_EQ(f.extents.y, 0);
  EXPECT_NEAR(f.extents.z, 6, 1e-12);

  ON_Xform mirror;
  mirror.Mirror(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
  ASSERT_TRUE(TransformFrame(mirror, f));
  EXPECT_EQ(f.point, ON_3dPoint(-3, 0, 0));
  // Mirroring all three axes would give a left-handed set, which is not a valid plane. The x axis
  // keeps its mirrored direction, so the handedness has to be restored through the others.
  EXPECT_TRUE(f.frame.IsValid());  // right-handed
  EXPECT_NEAR(f.frame.xaxis.x, -1, 1e-12);
}

// Extents a transform carries past finite numbers are dropped, and a frame
// with a number that is not finite is not written in either form.
TEST_F(InteropTest, FramesThatStopBeingFiniteAreNotWritten) {
  XYZFrame f;
  f.hasPoint = true;
  f.point = ON_3dPoint(0, 0, 0);
  f.hasExtents = true;
  f.extents = ON_3dVector(1e300, 1, 1);
  // 1e300 times 1e10 is beyond the largest double, about 1.8e308. The call still succeeds because
  // the point stays finite; only the extents are given up.
  ASSERT_TRUE(TransformFrame(ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1e10), f));
  EXPECT_FALSE(f.hasExtents);
  EXPECT_EQ(f.extents, ON_3dVector(0, 0, 0));

  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(0, 0, 0));
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), &data)->Id();
  XYZFrame before;
  ASSERT_TRUE(GetFrame(doc->LookupObject(id), before));
  XYZFrame bad = before;
  bad.hasExtents = true;
  // Everything else in the frame was just read from the object, so the infinite extent is the only
  // reason to refuse it.
  bad.extents = ON_3dVector(INFINITY, 1, 1);
  EXPECT_FALSE(WriteFrame(*doc, id, bad));
  XYZFrame after, stored;
  ASSERT_TRUE(GetFrame(doc->LookupObject(id), after));
  EXPECT_EQ(after.point, before.point);
  EXPECT_EQ(after.hasExtents, before.hasExtents);
  EXPECT_EQ(after.extents, before.extents);
  // The user data must still be readable too, so neither form was left half written.
  EXPECT_TRUE(GetFrameFromUserData(doc->LookupObject(id), stored));
}

TEST_F(InteropTest, BothFormsSurviveADocumentRoundTrip) {
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(0, 0, 0));
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), &data)->Id();
  XYZFrame f;
  f.hasPoint = true;
  // These decimals have no exact binary form, so the equality checks at the end hold only if the
  // strings keep every digit that matters.
  f.point = ON_3dPoint(0.1, 0.2, 0.3);
  ASSERT_TRUE(WriteFrame(*doc, id, f));
  const CRhinoObject* object = Lookup(id);
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  // User data travels with the geometry and the strings with the attributes. The archive is
  // sequential, so the reads below must follow this same order.
  ASSERT_TRUE(w.WriteObject(object->Geometry()));
  ASSERT_TRUE(w.WriteObject(object->Attributes()));
  ON_Read3dmBufferArchive r(w.SizeOfArchive(), w.Buffer(), false, 70, 0);
  ON_Object* geometry = nullptr;
  ASSERT_EQ(r.ReadObject(&geometry), 1);
  ON_3dmObjectAttributes attributes;
  ASSERT_EQ(r.ReadObject(attributes), 1);
  CRhinoObject* reopened = CRhinoObject::CreateForGeometry(ON_Geometry::Cast(geometry), attributes);
  CRhinoDoc other;
  ASSERT_TRUE(other.AddObject(reopened));
  XYZFrame fromStrings, fromData;
  ASSERT_TRUE(GetFrameFromAttributes(reopened, fromStrings));
  ASSERT_TRUE(GetFrameFromUserData(reopened, fromData));
  EXPECT_EQ(fromStrings.point, f.point);
  EXPECT_EQ(fromData.point, f.point);
  // The written frame had a point but no axes, so the user data keeps the axes it had before.
  EXPECT_EQ(fromData.frame.xaxis, ON_3dVector(0, 1, 0));
}

}  // namespace

namespace {

// Reads the frame of the object whose attributes just changed, as a plug-in
// watcher would in its own handler.
class FrameReadingWatcher : public CRhinoEventWatcher {
 public:
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes&) override {
    XYZFrame f;
    // Reads inside the handler, so a memo dropped only after the watchers had run would give the
    // old point here. An unset point marks a failed read.
    seen = BasePointInterop::GetFrame(&o, f) ? f.point : ON_3dPoint::UnsetPoint;
  }
  ON_3dPoint seen = ON_3dPoint::UnsetPoint;
};

}  // namespace

// Reads are memoized per object instance: every way the strings or the user
// data change must be seen by the next read, also inside other watchers.
TEST_F(InteropTest, RepeatedReadsFollowEveryChangeOfTheStoredForms) {
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(5, 6, 7));
  const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), &data, L"1 2 3")->Id();
  XYZFrame f;
  // Fills the memo before anything changes; without this read the later ones would have nothing
  // stale to return.
  ASSERT_TRUE(GetFrame(Lookup(id), f));
  EXPECT_EQ(f.point, ON_3dPoint(1, 2, 3));

  FrameReadingWatcher watcher;
  watcher.Register();
  watcher.Enable(true);
  ON_3dmObjectAttributes a = Lookup(id)->Attributes();
  a.SetUserString(L"XYZ.BasePoint", L"4 5 6");
  const unsigned int record = doc->BeginUndoRecordEx(L"edit");
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), a));
  doc->EndUndoRecord(record);
  EXPECT_EQ(watcher.seen, ON_3dPoint(4, 5, 6));
  // Asking ahead for the memo (a dropped entry, a null object) changes no read.
  PrefetchCachedFrame(Lookup(id));
  PrefetchCachedFrame(nullptr);
  ASSERT_TRUE(GetFrameFromAttributes(Lookup(id), f));
  EXPECT_EQ(f.point, ON_3dPoint(4, 5, 6));

  ASSERT_TRUE(doc->Undo());
  // Undo also raises the attribute event, and the read made inside it must already see the
  // restored strings.
  EXPECT_EQ(watcher.seen, ON_3dPoint(1, 2, 3));
  watcher.UnRegister();

  // The strings gone, the read falls to the user data; removed in place, the
  // data is forgotten once the remover says so.
  a = Lookup(id)->Attributes();
  a.DeleteUserString(L"XYZ.BasePoint");
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), a));
  ASSERT_TRUE(GetFrame(Lookup(id), f));
  EXPECT_EQ(f.point, ON_3dPoint(5, 6, 7));
  // Read again: the strings' read finds none, the user data's answers as
  // the first time.
  XYZFrame again;
  EXPECT_FALSE(GetFrameFromAttributes(Lookup(id), again));
  ASSERT_TRUE(GetFrame(Lookup(id), again));
  EXPECT_EQ(again.point, ON_3dPoint(5, 6, 7));
  PrefetchCachedFrame(Lookup(id));
  ASSERT_TRUE(CXYZBasePointUserData::Remove(const_cast<ON_Geometry*>(Lookup(id)->Geometry())));
  // Removing user data in place changes the geometry without a document change, so nothing drops
  // the memo by itself. Whoever removes it has to call this, or the next read could still answer
  // (5, 6, 7).
  ForgetCachedFrame(Lookup(id));
  XYZFrame none;
  EXPECT_FALSE(GetFrame(Lookup(id), none));
}

// A dropped entry's room goes to the next instance read: that instance
// reads its own forms, never what the dropped one held, and the changed
// instance reads its new strings.
TEST_F(InteropTest, ReadsStayWithTheirInstanceWhenEntriesAreReused) {
  const CXYZBasePointUserData data = RotatedData(ON_3dPoint(5, 6, 7));
  const ON_UUID first = AddPoint(ON_3dPoint(0, 0, 0), &data, L"1 2 3")->Id();
  XYZFrame f;
  ASSERT_TRUE(GetFrame(Lookup(first), f));
  ON_3dmObjectAttributes a = Lookup(first)->Attributes();
  a.DeleteUserString(L"XYZ.BasePoint");
  // The change drops the entry of the old instance, and the reads of other objects below may then
  // reuse its room.
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(first), a));
  const ON_UUID withStrings = AddPoint(ON_3dPoint(0, 0, 0), nullptr, L"7 8 9")->Id();
  XYZFrame read;
  ASSERT_TRUE(GetFrame(Lookup(withStrings), read));
  EXPECT_EQ(read.point, ON_3dPoint(7, 8, 9));
  // The first object's user data had extents (2, 4, 6). This object has none, so extents here
  // would be left over from the reused entry.
  EXPECT_FALSE(read.hasExtents);
  const ON_UUID bare = AddPoint(ON_3dPoint(0, 0, 0))->Id();
  EXPECT_FALSE(GetFrame(Lookup(bare), read));
  ASSERT_TRUE(GetFrame(Lookup(first), f));
  EXPECT_EQ(f.point, ON_3dPoint(5, 6, 7));
}

namespace {

// Moves the base point of the object whose attributes just changed, once:
// another plug-in rewriting what a write has just stored.
class BasePointRewriter : public CRhinoEventWatcher {
 public:
  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& o, const CRhinoObjectAttributes&) override {
    if (done) return;
    // Set before the change below, because that change raises the same event and would otherwise
    // call this handler without end.
    done = true;
    ON_3dmObjectAttributes a = o.Attributes();
    a.SetUserString(L"XYZ.BasePoint", L"7 8 9");
    doc.ModifyObjectAttributes(CRhinoObjRef(o.Id()), a);
  }
  bool done = false;
};

}  // namespace

// A write puts what its strings read back as into the read cache; a change
// anyone else makes meanwhile wins.
TEST_F(InteropTest, ReadAfterWriteGivesWhatTheStringsSay) {
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "a watcher rewrites the point" : "plain write");
    const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), nullptr, L"1 2 3")->Id();
    XYZFrame f;
    ASSERT_TRUE(GetFrame(Lookup(id), f));
    BasePointRewriter rewriter;
    // Registered only after the first read, so its single rewrite falls within the write under
    // test.
    if (rewritten) {
      rewriter.Register();
      rewriter.Enable(true);
    }
    XYZFrame written = f;
    // Values that test the text form: 0.1 and a third need full digits, and the sign of -0.0 can
    // be lost on the way through a string.
    written.point = ON_3dPoint(0.1, -0.0, 1.0 / 3.0);
    written.frame.origin = written.point;
    ASSERT_TRUE(WriteFrame(*doc, id, written));
    rewriter.UnRegister();
    XYZFrame parsed, read;
    // Parses the strings directly, without the read cache, and so gives the value the cached read
    // must match.
    ASSERT_TRUE(ReadFrameUserStrings(Lookup(id)->Attributes(), parsed));
    ASSERT_TRUE(GetFrameFromAttributes(Lookup(id), read));
    EXPECT_EQ(read.point, rewritten ? ON_3dPoint(7, 8, 9) : ON_3dPoint(0.1, 0, 1.0 / 3.0));
    // Compared as bytes because == treats -0.0 and 0 as equal. The cache must hold what the
    // strings parse to, not the numbers that were passed in.
    EXPECT_EQ(std::memcmp(&read.point, &parsed.point, sizeof read.point), 0);
    EXPECT_EQ(std::memcmp(&read.frame, &parsed.frame, sizeof read.frame), 0);
  }
}

namespace {

// Rewrites the base point of the new version a replacement makes, once.
class ReplacementRewriter : public CRhinoEventWatcher {
 public:
  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject&, CRhinoObject& after) override {
    if (done) return;
    // Set first, so a replacement raised by the change below does not start another rewrite.
    done = true;
    ON_3dmObjectAttributes a = after.Attributes();
    a.SetUserString(L"XYZ.BasePoint", L"7 8 9");
    doc.ModifyObjectAttributes(CRhinoObjRef(after.Id()), a);
  }
  bool done = false;
};

}  // namespace

// A move copies the attributes: the new version reads as the old one did,
// unless someone changed its strings during the move.
TEST_F(InteropTest, AReadCarriedOverAMoveGivesWhatTheStringsSay) {
  for (const bool rewritten : {false, true}) {
    SCOPED_TRACE(rewritten ? "a watcher rewrites the point" : "plain move");
    const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), nullptr, L"1 2 3")->Id();
    ReplacementRewriter rewriter;
    if (rewritten) {
      rewriter.Register();
      rewriter.Enable(true);
    }
    {
      // Made from the old version before the move, while its read is still at hand.
      const AttributesKeptScope kept(Lookup(id));
      ASSERT_NE(doc->TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 5)), true,
                                     false, false),
                nullptr);
      // Hands the old read to the new version while the scope is alive. In the rewritten run the
      // strings have changed by now, so the old (1, 2, 3) must not be carried over.
      kept.Carry(Lookup(id));
    }
    rewriter.UnRegister();
    XYZFrame parsed, read;
    ASSERT_TRUE(ReadFrameUserStrings(Lookup(id)->Attributes(), parsed));
    ASSERT_TRUE(GetFrameFromAttributes(Lookup(id), read));
    // The move shifts the geometry by 5 in z but leaves the strings as they were, so a plain move
    // still reads (1, 2, 3).
    EXPECT_EQ(read.point, rewritten ? ON_3dPoint(7, 8, 9) : ON_3dPoint(1, 2, 3));
    EXPECT_EQ(std::memcmp(&read.frame, &parsed.frame, sizeof read.frame), 0);
  }
}

namespace {

// What the stored forms of the object's current version say, read without
// any cache.
void ExpectReadsAsStored(const CRhinoObject* object) {
  XYZFrame stored, cached;
  const bool storedOk = ReadFrameUserStrings(object->Attributes(), stored);
  // The outcomes are compared as well as the values, so a cached read may not succeed where the
  // strings hold no frame.
  EXPECT_EQ(GetFrameFromAttributes(object, cached), storedOk);
  if (storedOk) {
    EXPECT_EQ(std::memcmp(&cached.point, &stored.point, sizeof stored.point), 0);
    EXPECT_EQ(cached.hasExtents, stored.hasExtents);
  }
  const CXYZBasePointUserData* data = CXYZBasePointUserData::Get(object->Geometry());
  XYZFrame fromData, cachedData;
  // The null check comes first because an object without user data gives a null pointer. The
  // cached read is then expected to fail as well.
  const bool dataOk = data && ReadFrameFromUserData(*data, fromData);
  EXPECT_EQ(GetFrameFromUserData(object, cachedData), dataOk);
  if (dataOk) {
    EXPECT_EQ(cachedData.point, fromData.point);
    EXPECT_EQ(cachedData.frame.xaxis, fromData.frame.xaxis);
    EXPECT_EQ(cachedData.extents, fromData.extents);
  }
}

}  // namespace

// A replacement hands the old version's reads on to the new version, read
// from the new version: a move, new geometry with other user data or none,
// new attributes with other strings or none, and the undo of each all read
// afterwards as the stored forms say.
TEST_F(InteropTest, ReadsHandedOnByAReplacementGiveWhatTheNewVersionStores) {
  struct Case {
    const char* name;
    std::function<bool(CRhinoDoc&, const CRhinoObject&)> replace;
  };
  // Builds a replacement step that puts in a new point, with a copy of the given user data or with
  // none for null. The step keeps only the pointer, so the record must live as long as the cases
  // do.
  const auto withGeometry = [](const CXYZBasePointUserData* data) {
    return [data](CRhinoDoc& d, const CRhinoObject& o) {
      ON_Point point(ON_3dPoint(3, 3, 3));
      if (data) point.AttachUserData(new CXYZBasePointUserData(*data));
      return d.ReplaceObject(CRhinoObjRef(o.Id()), point);
    };
  };
  const auto withStrings = [](const wchar_t* text) {
    return [text](CRhinoDoc& d, const CRhinoObject& o) {
      ON_3dmObjectAttributes a = o.Attributes();
      if (text) a.SetUserString(L"XYZ.BasePoint", text);
      else a.DeleteUserString(L"XYZ.BasePoint");
      // The geometry is duplicated from the current version and only the attributes are edited, so
      // this step targets the strings.
      return d.ReplaceObject(CRhinoObjRef(o.Id()), CRhinoObject::CreateForGeometry(o.Geometry()->DuplicateGeometry(), a));
    };
  };
  // Declared before the cases, as one of them keeps its address.
  const CXYZBasePointUserData otherData = RotatedData(ON_3dPoint(-4, 0, 2));
  const std::vector<Case> cases = {
      {"move",
       [](CRhinoDoc& d, const CRhinoObject& o) {
         return d.TransformObject(CRhinoObjRef(o.Id()), ON_Xform::TranslationTransformation(ON_3dVector(0, 0, 5)), true,
                                  false, false) != nullptr;
       }},
      {"geometry with other user data", withGeometry(&otherData)},
      {"geometry without user data", withGeometry(nullptr)},
      {"attributes with other strings", withStrings(L"-1 0.5 8")},
      {"attributes without strings", withStrings(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CXYZBasePointUserData data = RotatedData(ON_3dPoint(5, 6, 7));
    // Each case starts with a fresh object that carries both forms, so no case depends on what an
    // earlier one left behind.
    const ON_UUID id = AddPoint(ON_3dPoint(0, 0, 0), &data, L"1 2 3")->Id();
    // Besides checking the start state, this fills the memo for both forms, so that the
    // replacement has reads to hand on.
    ExpectReadsAsStored(Lookup(id));
    const unsigned int record = doc->BeginUndoRecordEx(L"replace");
    ASSERT_TRUE(c.replace(*doc, *Lookup(id)));
    doc->EndUndoRecord(record);
    ExpectReadsAsStored(Lookup(id));
    // Undo brings the old version back and redo the new one. The memo has to follow both ways, so
    // the reads are checked after each step.
    ASSERT_TRUE(doc->Undo());
    ExpectReadsAsStored(Lookup(id));
    ASSERT_TRUE(doc->Redo());
    ExpectReadsAsStored(Lookup(id));
  }
}
