// Node names, group choice, representatives and the transform math of the
// archive's node tree.
#include <set>

#include "abc_bake_fixture.h"
#include "export/AbcNodeTree.h"

using namespace abc_test;
using namespace Alembic::AbcGeom;

namespace {

// Gives the naming tests real archive objects as parents, since names are made unique against an
// OObject.
class AbcNodeNames : public ::testing::Test {
 protected:
  AbcNodeNames() : m_archive(Alembic::AbcCoreOgawa::WriteArchive(), m_folder.Path().string() + "/names.abc") {}
  // Must stay declared before m_archive: members are initialized in declaration order, and the
  // archive's path is built from this folder. The reverse order of destruction closes the archive
  // first.
  vorlane::win::test::ScratchFolder m_folder;
  OArchive m_archive;
};

}  // namespace

TEST_F(AbcNodeNames, NamesAreSanitizedAndUniqueUnderTheirParent) {
  UniqueNameTable names;
  OObject scene(m_archive.getTop(), "scene"), other(m_archive.getTop(), "other");
  // The rows run in order against one table, so each expected name depends on the rows above it.
  // "..." leaves nothing usable and takes the fallback "Object", which makes the empty name after
  // it "Object_1".
  const struct {
    const wchar_t* text;
    const OObject* parent;
    const char* expected;
  } rows[] = {
      {L"Wheel", &scene, "Wheel"},
      {L"Wheel_1", &scene, "Wheel_1"},       // literally named so
      {L"Wheel", &scene, "Wheel_2"},         // Wheel_1 is taken
      {L"Wheel", &other, "Wheel_3"},         // one counter per base name
      {L"Front Wheel/Left", &scene, "Front_Wheel_Left"},
      {L"...", &scene, "Object"},
      {L"", &scene, "Object_1"},
      {L"a;b=c\t\n", &scene, "a_b_c__"},
      {L"齿轮", &scene, "齿轮"},
  };
  for (const auto& row : rows) {
    const std::string got = names.UniqueNodeName(row.text, *row.parent);
    const std::string expected = row.expected;
    EXPECT_EQ(got, expected) << std::string(ON_wString(row.text).Length() ? "" : "(empty)");
  }
  // Claim takes a finished name and, like UniqueNodeName, adds a counter once the name is in use
  // under that parent.
  EXPECT_EQ(names.Claim("Bolt_beef", scene), "Bolt_beef");
  EXPECT_EQ(names.Claim("Bolt_beef", scene), "Bolt_beef_1");
}

TEST_F(AbcNodeNames, TenThousandSiblingsOfOneNameAreAllDistinct) {
  UniqueNameTable names;
  OObject scene(m_archive.getTop(), "scene");
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    // Every tenth name is a literal Bolt_0, Bolt_2, Bolt_4 and so on, which runs into the suffixes
    // generated for the plain ones. At i = 10 the literal Bolt_2 is asked for after nine plain
    // Bolts have already used up the low numbers.
    const ON_wString text = (i % 10 == 0) ? ON_wString::FormatToString(L"Bolt_%d", i / 5) : ON_wString(L"Bolt");
    const std::string name = names.UniqueNodeName(text, scene);
    EXPECT_TRUE(seen.insert(name).second) << name;
    OObject(scene, name);  // the archive refuses a repeated sibling name
  }
}

TEST(AbcNodeTree, VirtualGroupTagsSplitOffTheLayerPath) {
  const VirtualGroupTag tag = SplitVirtualGroupTag(L"A::B|__TMN_VGRP={ID}|__TMN_VGRPLABEL=Bolt");
  EXPECT_EQ(tag.id, "{ID}");
  EXPECT_EQ(tag.label, "Bolt");
  EXPECT_EQ(std::wstring(tag.cleanLayerPath.Array()), L"A::B");
  // A label without a group id is no tag: the path keeps its text whole.
  const VirtualGroupTag labelOnly = SplitVirtualGroupTag(L"A|__TMN_VGRPLABEL=Bolt");
  EXPECT_TRUE(labelOnly.id.empty());
  EXPECT_EQ(std::wstring(labelOnly.cleanLayerPath.Array()), L"A|__TMN_VGRPLABEL=Bolt");
}

TEST(AbcNodeTree, AnObjectGoesUnderItsLargestGroupOrItsTopGroupOnATie) {
  AbcExportBake bake;
  bake.objects.Reserve(16);  // the test keeps references to its objects
  AbcSceneRecord scene;
  scene.hasDocument = true;
  scene.groups.assign(8, {L"", true});
  // Object 0 in groups 2 and 5; objects 1 and 2 in 5; object 3 only through its proxy in 7.
  for (int i = 0; i < 4; ++i) AddSample(AddObject(bake, L"o", ON_3dPoint::Origin), 0.0, ON_3dPoint::Origin);
  scene.objects[bake.objects[0].id] = {false, 2, {5, 2}};
  scene.objects[bake.objects[1].id] = {false, 5, {5}};
  scene.objects[bake.objects[2].id] = {false, 5, {5}};
  // Object 3 has no entry in scene.objects, so its group can come from here alone.
  scene.proxyGroups[bake.objects[3].id] = {7, {7}};
  ExportGroups groups;
  groups.Assign(bake, scene, std::vector<bool>(4, true));
  // Group 5 has three members against one in group 2, so object 0 goes to 5 although its top group
  // is 2.
  EXPECT_EQ(groups.groupOf, (std::vector<int>{5, 5, 5, 7}));
  // With equal counts the smaller index wins, unless the top group is the other.
  groups.memberCount = {{2, 1}, {5, 1}};
  groups.objectTopGroup[0] = -1;
  EXPECT_EQ(groups.ChooseExportGroup(0), 2);
  groups.objectTopGroup[0] = 5;
  EXPECT_EQ(groups.ChooseExportGroup(0), 5);
}

TEST(AbcNodeTree, TheRepresentativeMovesRigidlyWithMostMembers) {
  AbcExportBake bake;
  bake.objects.Reserve(16);  // the test keeps references to its objects
  UniformTimes(bake, 5);
  AbcAnimatedObject& a = AddObject(bake, L"a", ON_3dPoint::Origin);
  AbcAnimatedObject& b = AddObject(bake, L"b", ON_3dPoint::Origin);
  AbcAnimatedObject& alone = AddObject(bake, L"alone", ON_3dPoint::Origin);
  for (int i = 0; i < 5; ++i) {
    AddSample(a, i / 30.0, ON_3dPoint(i, 0, 0));
    // b keeps a constant offset of (0, 1, 0) from a, so the two move as one body, while `alone`
    // climbs 0, 1, 4, 9, 16 in z.
    AddSample(b, i / 30.0, ON_3dPoint(i, 1, 0));
    AddSample(alone, i / 30.0, ON_3dPoint(0, 0, i * i));
  }
  AddSample(alone, 5 / 30.0, ON_3dPoint(0, 0, 0));  // the most samples, but alone
  std::vector<double> times;
  for (int i = 0; i < bake.sampleTimes.Count(); ++i) times.push_back(bake.sampleTimes[i]);
  // `alone` is listed first and has the most samples, yet neither counts; a and b tie, and the one
  // listed earlier wins.
  EXPECT_EQ(ChooseGroupRepresentative(bake, {2, 0, 1}, SubsampleTimes(times)), 0);
  EXPECT_EQ(SubsampleTimes({0, 1, 2}), (std::vector<double>{0, 1, 2}));
  // Short lists pass through unchanged, and twenty times are cut to eight.
  EXPECT_EQ(SubsampleTimes(std::vector<double>(20, 0.0)).size(), 8u);
}

TEST(AbcNodeTree, ALargeGroupFollowsTheMemberMostOthersMoveWith) {
  // 100 members: the first 30 each move their own way, the other 70 as one
  // body; the first of those speaks for the group.
  AbcExportBake bake;
  for (int i = 0; i < 5; ++i) bake.sampleTimes.Append(i / 30.0);
  std::vector<int> members;
  for (int m = 0; m < 100; ++m) {
    // No space is reserved for the 100 objects, so this reference may dangle after the next
    // AddObject; it is used within its own turn of the loop.
    AbcAnimatedObject& o = AddObject(bake, L"m", ON_3dPoint(m, 0, 0));
    // The first 30 climb at different speeds: after four steps member 0 is at z = 4 and member 29
    // at z = 120. The others have each moved 4 along x.
    for (int i = 0; i < 5; ++i)
      AddSample(o, i / 30.0, m < 30 ? ON_3dPoint(m, 0, i * (m + 1)) : ON_3dPoint(m + i, 0, 0));
    members.push_back(m);
  }
  std::vector<double> times;
  for (int i = 0; i < bake.sampleTimes.Count(); ++i) times.push_back(bake.sampleTimes[i]);
  EXPECT_EQ(ChooseGroupRepresentative(bake, members, SubsampleTimes(times)), 30);
}

TEST(AbcTransformSamples, TheNearestGroupSampleWinsWithTheEarlierOnATie) {
  GroupNodeSamples group;
  for (int i = 0; i < 3; ++i) {
    group.times.push_back(i);
    // Sample i carries a shift of -i, so the entry read below tells which sample was picked: 0.5
    // ties between 0 and 1 and gives 0, 1.6 gives 2, and 9.0 falls back to the last.
    group.inverseXforms.push_back(ON_Xform::TranslationTransformation(-i, 0, 0));
  }
  EXPECT_EQ(NearestGroupInverse(group, 0.5).m_xform[0][3], 0.0);
  EXPECT_EQ(NearestGroupInverse(group, 1.6).m_xform[0][3], -2.0);
  EXPECT_EQ(NearestGroupInverse(group, 9.0).m_xform[0][3], -2.0);
  EXPECT_TRUE(NearestGroupInverse(GroupNodeSamples(), 1.0).IsIdentity());
  const ON_Xform m = ON_Xform::TranslationTransformation(1, 2, 3);
  // Imath multiplies row vectors, so the translation sits in the last row there and in the last
  // column of ON_Xform: the y shift moves from [1][3] to [3][1].
  EXPECT_EQ(ToImathMatrix(m)[3][1], 2.0);
  EXPECT_TRUE(IsPureTranslation(m, kAbcTransformTolerance));
  EXPECT_FALSE(IsPureTranslation(ON_Xform::DiagonalTransformation(2.0), kAbcTransformTolerance));
}
