// Writing a Curl controller's parameters: what is written reads back equal,
// the controller point follows its anchor, and refused writes change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deform/Curl1SpaceMorph.h"
#include "deform/CurlFrame.h"
#include "deform/CurlStorage.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "support/geometry_near.h"

namespace {

// Tests how Curl controller parameters travel between CurlParams and the user strings of a point
// object. WriteCurlParams stores a record and moves the point to its anchor, and the read
// functions rebuild the record from the strings, replacing or refusing bad numbers. Further tests
// cover the frame and anchor computed from a record, the text parsers beneath the readers, and the
// control stack, a list of controller ids kept on a target object. The fixtures own the document
// and make it the active one for the length of each test.
class CurlControllerStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { RhinoApp().SetActiveDoc(&doc); }
  // Runs before the doc member is destroyed, so the application does not keep a pointer to a dead
  // document.
  void TearDown() override { RhinoApp().SetActiveDoc(nullptr); }
  ON_UUID AddController(const ON_3dPoint& at = ON_3dPoint(0, 0, 0)) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
    // The tests write to hidden points, so a write has to work on an object that is not visible.
    a.m_mode = ON::object_mode::hidden_object;  // as the Curl1 command leaves them
    return doc.AddPointObject(at, &a)->Id();
  }
  // Looks the object up by id on each call, because modifying an object in the document can
  // replace it and leave an older pointer stale.
  const CRhinoObject* Object(const ON_UUID& id) { return doc.LookupObject(id); }
  // A missing key and a stored empty text both come back as an empty string here.
  ON_wString String(const ON_UUID& id, const wchar_t* key) {
    ON_wString v;
    Object(id)->Attributes().GetUserString(key, v);
    return v;
  }
  CRhinoDoc doc;
};

TEST_F(CurlControllerStorageTest, WrittenParametersReadBackEqual) {
  struct Case {
    const char* name;
    CurlParams p;
  };
  std::vector<Case> cases;
  cases.push_back({"defaults", CurlParams()});
  CurlParams wind;
  wind.Origin = ON_3dPoint(1.0 / 3.0, -2.5, 1e-7);
  wind.Axis = ON_3dVector(0, 1, 0);
  wind.Tangent = ON_3dVector(0, 0, 1);
  wind.InnerRadius = 0.1 + 0.2;  // not exact in binary: %.17g keeps every bit
  wind.OuterRadius = 4.75;
  wind.Length = 3.25;
  wind.DomainLength = 12;
  wind.Strength = 0.3;
  wind.StraightTail = false;
  cases.push_back({"wind", wind});
  CurlParams rolling = wind;
  rolling.Rolling = true;
  rolling.Reverse = true;
  // No length left flat, the far end of the rolling range: all 12 units of the domain are rolled
  // up.
  rolling.Length = 0;
  rolling.Strength = 1;
  cases.push_back({"rolling reversed", rolling});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ON_UUID id = AddController();
    ASSERT_TRUE(WriteCurlParams(doc, id, c.p));
    CurlParams back;
    // No case holds -1, so a radius the reader failed to fill in would show up in the comparison
    // below.
    back.InnerRadius = -1;
    ASSERT_TRUE(ReadCurlParamsFromObject(Object(id), back));
    // Compared exactly, not within a tolerance: the stored text must carry enough digits to give
    // back the same double.
    EXPECT_EQ(back.Origin, c.p.Origin);
    EXPECT_EQ(back.Axis, c.p.Axis);
    EXPECT_EQ(back.Tangent, c.p.Tangent);
    EXPECT_EQ(back.InnerRadius, c.p.InnerRadius);
    EXPECT_EQ(back.OuterRadius, c.p.OuterRadius);
    EXPECT_EQ(back.Length, c.p.Length);
    EXPECT_EQ(back.StraightTail, c.p.StraightTail);
    EXPECT_EQ(back.Strength, c.p.Strength);
    EXPECT_EQ(back.Rolling, c.p.Rolling);
    EXPECT_EQ(back.DomainLength, c.p.DomainLength);
    EXPECT_EQ(back.Reverse, c.p.Reverse);
    // The controller point sits on its anchor, below the frame along the axis.
    EXPECT_TRUE(PointNear(Object(id)->BoundingBox().Center(), CurlControllerAnchor(c.p), 1e-9));
  }
}

// Reads the raw strings, so a change to the stored format fails here even if writer and reader
// still agree with each other. Flags are stored as 0 or 1 and vectors as numbers parted by spaces.
TEST_F(CurlControllerStorageTest, StoredFormsAreThoseOfTheKeys) {
  const ON_UUID id = AddController();
  CurlParams p;
  p.Strength = 1.5;        // stored clamped
  p.DomainLength = -4;     // stored as 0
  ASSERT_TRUE(WriteCurlParams(doc, id, p));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1Controller"), ON_wString(L"1"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.Axis"), ON_wString(L"0 0 1"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.Strength"), ON_wString(L"1"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.DomainLength"), ON_wString(L"0"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.Rolling"), ON_wString(L"0"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.StraightTail"), ON_wString(L"1"));
}

TEST_F(CurlControllerStorageTest, ANumberThatIsNotFiniteKeepsTheStoredValue) {
  const ON_UUID id = AddController();
  CurlParams p;
  p.InnerRadius = 0.75;
  ASSERT_TRUE(WriteCurlParams(doc, id, p));
  // Bad numbers are passed over one by one and the write still succeeds: InnerRadius stays at 0.75
  // from the first write, while OuterRadius from the second becomes 3.
  p.InnerRadius = std::numeric_limits<double>::quiet_NaN();
  p.Strength = std::numeric_limits<double>::infinity();
  p.OuterRadius = 3;
  ASSERT_TRUE(WriteCurlParams(doc, id, p));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.InnerRadius"), ON_wString(L"0.75"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.Strength"), ON_wString(L"1"));
  EXPECT_EQ(String(id, L"Tamsorin.Curl1.OuterRadius"), ON_wString(L"3"));
}

// An origin, axis or tangent with a number that is not finite would read
// back refused or replaced: the record is not written, the stored one stays.
TEST_F(CurlControllerStorageTest, AVectorThatIsNotFiniteIsRefused) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    ON_3dPoint origin;
    ON_3dVector axis, tangent;
  } rows[] = {
      {"origin", {inf, 0, 0}, ON_3dVector::ZAxis, ON_3dVector::XAxis},
      {"axis", {0, 0, 0}, {0, nan, 1}, ON_3dVector::XAxis},
      {"tangent", {0, 0, 0}, ON_3dVector::ZAxis, {-inf, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ON_UUID id = AddController();
    CurlParams p;
    p.Origin = ON_3dPoint(1, 2, 3);
    ASSERT_TRUE(WriteCurlParams(doc, id, p));
    CurlParams bad = p;
    // The axis and tangent rows also bring an origin of (0, 0, 0) in place of (1, 2, 3), so a
    // write that stored the good fields before refusing the bad one would be noticed.
    bad.Origin = row.origin, bad.Axis = row.axis, bad.Tangent = row.tangent;
    EXPECT_FALSE(WriteCurlParams(doc, id, bad));
    CurlParams read;
    ASSERT_TRUE(ReadCurlParamsFromObject(doc.LookupObject(id), read));
    EXPECT_EQ(read.Origin, p.Origin);
    EXPECT_EQ(read.Axis, p.Axis);
    EXPECT_EQ(read.Tangent, p.Tangent);
  }
}

TEST_F(CurlControllerStorageTest, RefusedWritesChangeNothing) {
  CurlParams p;
  p.InnerRadius = 5;
  // Three kinds of id are refused: nil, one that names no object, and that of a deleted object.
  EXPECT_FALSE(WriteCurlParams(doc, ON_nil_uuid, p));
  EXPECT_FALSE(WriteCurlParams(doc, ON_UuidFromString(L"6f1a34c2-9f0e-4c55-8a65-7f4b0f4d2a11"), p));
  const ON_UUID id = AddController(ON_3dPoint(7, 7, 7));
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(id), true, true));
  EXPECT_FALSE(WriteCurlParams(doc, id, p));
  // The deleted object can still be looked up by id, which is what lets the test check that
  // neither its strings nor its place were touched.
  const CRhinoObject* deleted = doc.LookupObject(id);
  ON_wString v;
  EXPECT_FALSE(deleted->Attributes().GetUserString(L"Tamsorin.Curl1.InnerRadius", v));
  // The point stays at (7, 7, 7); a write that went through would have moved it to the anchor of
  // p.
  EXPECT_TRUE(PointNear(deleted->BoundingBox().Center(), ON_3dPoint(7, 7, 7), 1e-12));
}

TEST_F(CurlControllerStorageTest, APointAlreadyOnItsAnchorIsNotMoved) {
  CurlParams p;
  // The offset of 5e-7 is inside the 1e-6 within which a point counts as being on its anchor. The
  // check below uses 1e-15, so even a move of that small size would fail it.
  const ON_UUID id = AddController(CurlControllerAnchor(p) + ON_3dVector(5e-7, 0, 0));
  ASSERT_TRUE(WriteCurlParams(doc, id, p));
  // Within 1e-6 of the anchor: only the attributes changed.
  EXPECT_TRUE(PointNear(Object(id)->BoundingBox().Center(), CurlControllerAnchor(p) + ON_3dVector(5e-7, 0, 0), 1e-15));
}

TEST(CurlFrame, WindAndRollingOrigins) {
  CurlParams wind;
  wind.Origin = ON_3dPoint(1, 2, 3);
  const ON_Plane w = ComputeCurlFrame(wind);
  EXPECT_TRUE(PointNear(w.origin, wind.Origin, 1e-12));
  EXPECT_EQ(w.xaxis, ON_3dVector(1, 0, 0));
  EXPECT_EQ(w.yaxis, ON_3dVector(0, 1, 0));
  EXPECT_EQ(w.zaxis, ON_3dVector(0, 0, 1));
  // Anchor: 1.2 * the larger radius below the frame along the axis.
  EXPECT_TRUE(PointNear(CurlControllerAnchor(wind), ON_3dPoint(1, 2, 3 - 2.4), 1e-12));

  CurlParams r;
  r.Rolling = true;
  r.DomainLength = 10;
  r.Length = 10;
  r.InnerRadius = 1;
  r.OuterRadius = 2;
  // Nothing rolled: the roll has the inner radius, on the side against the binormal.
  EXPECT_TRUE(PointNear(ComputeCurlFrame(r).origin, ON_3dPoint(0, -1, 0), 1e-12));
  // Reverse puts the roll on the other side of the surface: the same radius of 1, with y going
  // from -1 to 1.
  r.Reverse = true;
  EXPECT_TRUE(PointNear(ComputeCurlFrame(r).origin, ON_3dPoint(0, 1, 0), 1e-12));
  r.Reverse = false;
  // With 4 of the 10 units left flat, 6 are rolled up, and the roll's centre has moved to x = 6.
  r.Length = 4;
  // Growth of the radius per radian: 1 / (2 pi), so the roll gets thicker by 1, the outer less the
  // inner radius, in a full turn.
  const double pitch = 1.0 / 6.283185307179586;
  const double theta = Tamsorin::Curl1::SpiralAngleForArc(1, pitch, 6);
  // The centre lies one current radius away from the surface, and that radius is the inner 1 plus
  // pitch times the angle wound by an arc of 6.
  EXPECT_TRUE(PointNear(ComputeCurlFrame(r).origin, ON_3dPoint(6, -(1 + pitch * theta), 0), 1e-12));
}

}  // namespace

namespace {

TEST(CurlValueTexts, BooleansAndTriples) {
  struct BoolCase {
    const wchar_t* text;
    bool fallback, expected;
  };
  // Empty text gives the fallback, but text of blanks alone gives true whatever the fallback is.
  // Blanks around a value are ignored, so " 0 " is false. Unknown texts, among them "10", give the
  // fallback, which is why "10" is tried with both.
  const BoolCase bools[] = {{L"", true, true},  {L"", false, false}, {L"   ", false, true}, {L" 0 ", true, false},
                            {L"1", false, true}, {L"yes", false, true}, {L"True", false, true}, {L"no", true, false},
                            {L"F", true, false}, {L"10", false, false}, {L"10", true, true},   {L"x", false, false}};
  for (const BoolCase& c : bools) {
    SCOPED_TRACE(testing::Message() << "'" << ON_String(c.text).Array() << "' default " << c.fallback);
    EXPECT_EQ(ParseBoolText(c.text, c.fallback), c.expected);
  }

  struct TripleCase {
    const wchar_t* text;
    bool read;
    double x, y, z;
  };
  // Spaces, commas or semicolons may part the numbers, and a comma may be followed by a space.
  // Mixing commas with semicolons, as in "1,2;3", is refused.
  const TripleCase triples[] = {{L"1 2 3", true, 1, 2, 3},   {L"1,2,3", true, 1, 2, 3}, {L"1, 2, 3", true, 1, 2, 3},
                                {L"1;2;3", true, 1, 2, 3},   {L"1 2", false, 0, 0, 0},  {L"", false, 0, 0, 0},
                                {L"1,2;3", false, 0, 0, 0},  {L"a b c", false, 0, 0, 0}};
  for (const TripleCase& c : triples) {
    double x = 0, y = 0, z = 0;
    SCOPED_TRACE(ON_String(c.text).Array());
    EXPECT_EQ(ParseTripleText(c.text, x, y, z), c.read);
    if (c.read) {
      EXPECT_EQ(ON_3dPoint(x, y, z), ON_3dPoint(c.x, c.y, c.z));
    }
  }
  // Read as written: a number that is not finite fails the record, not the text.
  double x = 0, y = 0, z = 0;
  ASSERT_TRUE(ParseTripleText(L"nan 1 2", x, y, z));
  // NaN compares unequal even to itself, so isnan is needed here.
  EXPECT_TRUE(std::isnan(x));
}

TEST(CurlValueTexts, NumbersStoreWhatTheyReadAndAnswerFiniteness) {
  ON_3dmObjectAttributes a;
  a.SetUserString(L"k.finite", L" 2.5 ");
  a.SetUserString(L"k.inf", L"inf");
  a.SetUserString(L"k.blank", L"  ");
  a.SetUserString(L"k.text", L"abc");
  // Starts at a value none of the strings hold, so the output shows whether the call wrote to it.
  double v = 9;
  EXPECT_TRUE(ReadUserStringNumber(a, L"k.finite", v));
  EXPECT_EQ(v, 2.5);
  // The return value tells whether the number is finite, and the output still receives the
  // infinity that was read.
  EXPECT_FALSE(ReadUserStringNumber(a, L"k.inf", v));
  EXPECT_TRUE(std::isinf(v));
  // Blank text, text that is no number, a missing key and an empty key all give false and set the
  // output to 0, so the old 9 must not survive.
  for (const wchar_t* key : {L"k.blank", L"k.text", L"k.missing", L""}) {
    v = 9;
    EXPECT_FALSE(ReadUserStringNumber(a, key, v));
    EXPECT_EQ(v, 0.0);
  }
  // With nothing stored before, a number that is not finite leaves the key absent.
  WriteUserStringNumber(a, L"k.out", std::numeric_limits<double>::quiet_NaN());
  ON_wString text;
  EXPECT_FALSE(a.GetUserString(L"k.out", text));
}

// Extreme numbers in a controller's strings: the record says whether it can
// be used, and whatever it says, the morph built from it moves no point to a
// place that is not finite.
TEST(CurlValueTexts, ExtremeStringsNeverGiveNonFinitePoints) {
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    bool valid;
  };
  // A radius or origin that is not finite makes the record invalid. For lengths, directions and
  // strength even such values leave it valid, and huge but finite numbers are accepted throughout.
  const Case cases[] = {
      {L"InnerRadius", L"nan", false},      {L"OuterRadius", L"inf", false},     {L"Origin", L"nan 0 0", false},
      {L"Origin", L"1e300 0 0", true},      {L"InnerRadius", L"1e300", true},    {L"OuterRadius", L"1e300", true},
      {L"Length", L"-inf", true},           {L"DomainLength", L"1e300", true},   {L"DomainLength", L"inf", true},
      {L"Axis", L"1e300 1e300 1e300", true}, {L"Tangent", L"nan nan nan", true}, {L"Strength", L"1e300", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ON_String(ON_wString(c.key) + L"=" + c.value).Array());
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1.DomainLength", L"10");
    a.SetUserString(L"Tamsorin.Curl1.Length", L"3");
    // Set after the two usable defaults, so a row for Length or DomainLength replaces the default
    // under the same key.
    a.SetUserString((ON_wString(L"Tamsorin.Curl1.") + c.key).Array(), c.value);
    CurlParams p;
    EXPECT_EQ(ReadCurlParams(a, p), c.valid);
    EXPECT_EQ(p.IsValid(), c.valid);
    // Built for the invalid records as well, since the promise of finite points does not depend on
    // the caller checking IsValid first.
    const Tamsorin::Curl1::Curl1SpaceMorph morph(p);
    // The samples lie before the start, at it, inside the 10-unit domain, just short of its end
    // and extremely far out, each below, on and above the surface.
    for (double s : {-1.0, 0.0, 2.5, 7.0, 9.99, 1e300})
      for (double h : {-5.0, 0.0, 0.25})
        EXPECT_TRUE(morph.MorphPoint(ON_3dPoint(s, h, 1)).IsValid()) << s << " " << h;
  }
}

// A record read from strings is written and read again unchanged, also when
// the strings held numbers the reader had to replace.
TEST_F(CurlControllerStorageTest, ARecordReadFromStringsReadsBackEqualOnceWritten) {
  struct Case {
    const wchar_t* domain;
    const wchar_t* length;
    const wchar_t* rolling;
  };
  const Case cases[] = {{L"inf", L"-5", L"0"}, {L"inf", L"3", L"1"}, {L"-2", L"0", L"0"}, {L"nan", L"-1", L"1"}, {L"8", L"12", L"1"},
                          {L"-0", L"-1", L"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ON_String(ON_wString(c.domain) + L" " + c.length + L" " + c.rolling).Array());
    ON_3dmObjectAttributes a;
    a.SetUserString(L"Tamsorin.Curl1.DomainLength", c.domain);
    a.SetUserString(L"Tamsorin.Curl1.Length", c.length);
    a.SetUserString(L"Tamsorin.Curl1.Rolling", c.rolling);
    CurlParams first, back;
    // The first reading, after any replacing of bad numbers, is the reference; the raw strings are
    // not compared.
    ASSERT_TRUE(ReadCurlParams(a, first));
    const ON_UUID id = AddController();
    ASSERT_TRUE(WriteCurlParams(doc, id, first));
    ASSERT_TRUE(ReadCurlParams(Object(id)->Attributes(), back));
    EXPECT_EQ(back.Length, first.Length);
    // Zero and negative zero compare equal, so the sign bit is checked separately. The "-0" row is
    // there for this.
    EXPECT_EQ(std::signbit(back.DomainLength), std::signbit(first.DomainLength));
    EXPECT_EQ(back.DomainLength, first.DomainLength);
    EXPECT_EQ(back.Rolling, first.Rolling);
  }
  // A tangent along the axis is no tangent: the fallback (axis x X) is kept.
  ON_3dmObjectAttributes a;
  a.SetUserString(L"Tamsorin.Curl1.Axis", L"2.5 10 3");
  a.SetUserString(L"Tamsorin.Curl1.Tangent", L"2.5 10 3");
  CurlParams p;
  ASSERT_TRUE(ReadCurlParams(a, p));
  EXPECT_NEAR(p.Tangent * p.Axis, 0.0, 1e-15);
  // For an axis along (2.5, 10, 3) the cross product with X points along (0, 3, -10). Both sides
  // are made unit length before they are compared.
  ON_3dVector fallback = ON_CrossProduct(p.Axis, ON_3dVector::XAxis);
  ASSERT_TRUE(fallback.Unitize());
  EXPECT_NEAR((p.Tangent - fallback).Length(), 0.0, 1e-15);
}

// Adds target points to the controller fixture. A target lists its controllers in a single string,
// as ids joined by semicolons.
class CurlControlStackTest : public CurlControllerStorageTest {
 protected:
  // Null leaves the key off altogether, which is a different case from a stack string that holds
  // no ids.
  ON_UUID AddTarget(const wchar_t* stack = nullptr) {
    ON_3dmObjectAttributes a;
    if (stack) a.SetUserString(L"Tamsorin.Curl1.ControlStack", stack);
    return doc.AddPointObject(ON_3dPoint(1, 0, 0), &a)->Id();
  }
  ON_wString Stack(const ON_UUID& id) { return String(id, L"Tamsorin.Curl1.ControlStack"); }
};

TEST_F(CurlControlStackTest, EditsKeepOrderAndReportChanges) {
  const ON_UUID c1 = AddController(), c2 = AddController();
  const ON_UUID target = AddTarget();
  ASSERT_TRUE(AddToControlStack(doc, target, c1));
  ASSERT_TRUE(AddToControlStack(doc, target, c2));
  ASSERT_TRUE(AddToControlStack(doc, target, c1));  // already listed: written back unchanged
  // Adding c1 again neither repeats it nor moves it to the end, so the order of first adding is
  // kept.
  EXPECT_EQ(Stack(target), ON_UuidToString(c1) + L";" + ON_UuidToString(c2));
  std::vector<ON_UUID> found;
  FindControlStackTargets(doc, c2, found);
  EXPECT_EQ(found, std::vector<ON_UUID>{target});

  // Writing to an object would replace it under a new serial number, so an unchanged number shows
  // that nothing was written.
  const unsigned int serial = doc.LookupObject(target)->RuntimeSerialNumber();
  EXPECT_FALSE(RemoveFromControlStack(doc, target, AddController()));  // not listed: nothing written
  EXPECT_EQ(doc.LookupObject(target)->RuntimeSerialNumber(), serial);
  ASSERT_TRUE(RemoveFromControlStack(doc, target, c1));
  EXPECT_EQ(Stack(target), ON_UuidToString(c2));
  ASSERT_TRUE(RemoveFromControlStack(doc, target, c2));
  EXPECT_EQ(Stack(target), ON_wString(L""));
  // The vector still holds the target from the earlier search, so this also shows that the search
  // clears its output.
  FindControlStackTargets(doc, c2, found);
  EXPECT_TRUE(found.empty());
}

TEST_F(CurlControlStackTest, RefusedEdits) {
  const ON_UUID c = AddController();
  const ON_UUID target = AddTarget(), gone = AddTarget();
  ASSERT_TRUE(doc.DeleteObject(CRhinoObjRef(gone)));
  EXPECT_FALSE(AddToControlStack(doc, ON_nil_uuid, c));
  EXPECT_FALSE(AddToControlStack(doc, target, ON_nil_uuid));
  // An object cannot be put on its own control stack.
  EXPECT_FALSE(AddToControlStack(doc, c, c));
  EXPECT_FALSE(AddToControlStack(doc, gone, c));
  EXPECT_FALSE(RemoveFromControlStack(doc, target, c));  // no stack
  // A stack of blanks and a separator holds no ids, so there is nothing to remove.
  EXPECT_FALSE(RemoveFromControlStack(doc, AddTarget(L" ; "), c));
  // Filled beforehand to show that a search for a nil id still empties the list.
  std::vector<ON_UUID> found = {c};
  FindControlStackTargets(doc, ON_nil_uuid, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
