// Archives written from hand-built bakes, read back by the independent
// reader and compared with the committed dumps: every time-sampling form,
// every kind of node, transform samples (static, per sample, translation
// with repeats) with their animated channels, mesh samples (static, vertex
// animation, block pieces, instanced prototypes) and the archive's own info.
#include <cmath>

#include "abc_bake_fixture.h"
#include "export/AbcArchiveWriter.h"

using namespace abc_test;

namespace {

class AbcArchiveGoldens : public ::testing::Test {
 protected:
  std::string Write(const AbcExportBake& bake, const AbcSceneRecord& scene = AbcSceneRecord()) {
    const std::string path = m_folder.Path().string() + "/out.abc";
    PrintCapture quiet;
    EXPECT_TRUE(WriteAlembicArchive(ON_wString(path.c_str()), bake, scene)) << std::string(quiet.Text().begin(), quiet.Text().end());
    return path;
  }
  vorlane::win::test::ScratchFolder m_folder;
};

ON_Xform RotationZ(double degrees) {
  return ON_Xform::RotationTransformation(degrees * ON_PI / 180.0, ON_3dVector::ZAxis, ON_3dPoint::Origin);
}

}  // namespace

// Uniform global sampling; a spinning object (a matrix per sample), a
// sliding one that pauses (translations, the pause repeated), a still one
// (one static matrix), a deforming one (a mesh per sample) and one sampled
// at other times (a sampling of its own).
TEST_F(AbcArchiveGoldens, MotionKinds) {
  AbcExportBake bake;
  bake.objects.Reserve(16);  // the test keeps references to its objects
  UniformTimes(bake, 4);
  bake.metersPerUnit = 0.001;
  AbcAnimatedObject& spinner = AddObject(bake, L"Spinner", ON_3dPoint(1, 0, 0));
  spinner.hasBaseFrame = true;
  AbcAnimatedObject& slider = AddObject(bake, L"Slider", ON_3dPoint(0, 2, 0));
  AbcAnimatedObject& still = AddObject(bake, L"Still", ON_3dPoint(0, 0, 3));
  AbcAnimatedObject& blob = AddObject(bake, L"Blob", ON_3dPoint(0, 0, 0), Triangle());
  blob.historyDriven = true;
  for (int i = 0; i < 4; ++i) {
    const double t = i / 30.0;
    AddSample(spinner, t, spinner.pivot, RotationZ(30.0 * i));
    AddSample(slider, t, ON_3dPoint(i == 2 ? 1 : i, 2, 0));
    AbcSampleMesh& s = AddSample(blob, t, blob.pivot);
    s.hasMesh = true;
    s.mesh = Triangle();
    s.mesh.m_V[2].z = 0.5 * i;
    s.hasDeformation = i > 0;
  }
  // Slider pauses: frames 1 and 2 stand at x = 1.
  slider.samples[1].worldPosition.x = 1;
  AddSample(still, 0.0, still.pivot);
  AbcAnimatedObject& late = AddObject(bake, L"Late", ON_3dPoint(5, 5, 5));
  AddSample(late, 2 / 30.0, ON_3dPoint(5, 5, 5));
  AddSample(late, 3 / 30.0, ON_3dPoint(6, 5, 5));
  const std::string path = Write(bake);
  ExpectGolden(path, "motion_kinds");
  // What other readers look for, beside the golden: the library version in
  // the archive info, and the one channel of the slider (x) as its only
  // animated one; the still object lists none.
  const std::string dump = DumpOf(path);
  EXPECT_NE(dump.find("object \"/\" meta=\"_ai_AlembicVersion=Alembic 1.8.8\"\n"), std::string::npos) << dump;
  const std::size_t sliderAt = dump.find("object \"/RhinoScene/Slider\"");
  const std::size_t stillAt = dump.find("object \"/RhinoScene/Still\"");
  ASSERT_NE(sliderAt, std::string::npos);
  ASSERT_NE(stillAt, std::string::npos);
  const std::string sliderNode = dump.substr(sliderAt, dump.find("object ", sliderAt + 1) - sliderAt);
  EXPECT_NE(sliderNode.find("array \".animChans\" uint32_t[1] meta=\"\" time=uniform start=0 step=0.033333333333333333 "
                            "samples=1\n      [0] n=1 0\n"),
            std::string::npos)
      << sliderNode;
  EXPECT_EQ(dump.substr(stillAt, dump.find("object ", stillAt + 1) - stillAt).find(".animChans"), std::string::npos);
}

// Sample times off the frame grid give one acyclic sampling for the archive.
TEST_F(AbcArchiveGoldens, AcyclicTimes) {
  AbcExportBake bake;
  bake.objects.Reserve(16);  // the test keeps references to its objects
  for (double t : {0.0, 0.1, 0.35}) bake.sampleTimes.Append(t);
  AbcAnimatedObject& o = AddObject(bake, L"Hopper", ON_3dPoint(0, 0, 0), Triangle());
  for (double t : {0.0, 0.1, 0.35}) AddSample(o, t, ON_3dPoint(0, 0, t * 10));
  ExpectGolden(Write(bake), "acyclic_times");
}

// A scene group of three (two moving together, one on its own), a block
// instance whose pieces came apart into a virtual group, a block instance of
// two separate parts (its pieces under "Contents"), and one whose faces all
// fail (an instanced prototype).
TEST_F(AbcArchiveGoldens, GroupsBlocksAndPrototypes) {
  AbcExportBake bake;
  bake.objects.Reserve(16);  // the test keeps references to its objects
  UniformTimes(bake, 3);
  AbcSceneRecord scene;
  scene.hasDocument = true;
  scene.groups = {{L"", true}, {L"Wheels", true}};
  AbcAnimatedObject& left = AddObject(bake, L"Wheel", ON_3dPoint(-1, 0, 0));
  AbcAnimatedObject& right = AddObject(bake, L"Wheel", ON_3dPoint(1, 0, 0));
  AbcAnimatedObject& loose = AddObject(bake, L"Front Wheel/Left", ON_3dPoint(0, 3, 0));
  for (int i = 0; i < 3; ++i) {
    const double t = i / 30.0;
    AddSample(left, t, ON_3dPoint(-1 + i, 0, 0));
    AddSample(right, t, ON_3dPoint(1 + i, 0, 0));
    AddSample(loose, t, ON_3dPoint(0, 3, 0), RotationZ(10.0 * i));
  }
  for (AbcAnimatedObject* o : {&left, &right, &loose}) scene.objects[o->id] = {false, 1, {1}};

  const wchar_t* tags = L"Parts::Bolts|__TMN_VGRP={1b2c3d4e-0000-4000-8000-00000000beef}|__TMN_VGRPLABEL=Bolt";
  for (int p = 0; p < 2; ++p) {
    AbcAnimatedObject& piece = AddObject(bake, L"...", ON_3dPoint(p, 0, 5), Triangle(p));
    piece.layerPath = tags;
    AddSample(piece, 0.0, piece.pivot);
    AddSample(piece, 1 / 30.0, ON_3dPoint(p, 0, 6));
  }
  ON_Mesh twoParts = Triangle(0);
  twoParts.Append(Triangle(5));
  AbcAnimatedObject& block = AddObject(bake, L"Bracket", ON_3dPoint(0, -4, 0), twoParts);
  AddSample(block, 0.0, block.pivot);
  scene.objects[block.id] = {true, -1, {}};
  ON_Mesh broken = Triangle();
  broken.m_F[0].vi[2] = broken.m_F[0].vi[3] = 7;  // out of range: no piece converts
  AbcAnimatedObject& ghost = AddObject(bake, L"Ghost", ON_3dPoint(0, -8, 0), broken);
  AddSample(ghost, 0.0, ghost.pivot);
  scene.objects[ghost.id] = {true, -1, {}};
  const std::string path = Write(bake, scene);
  ExpectGolden(path, "groups_blocks_prototypes");
  // The ghost's mesh is an instance of its own naming the prototype, not the prototype's group again.
  const std::string dump = DumpOf(path);
  EXPECT_NE(dump.find("object \"/RhinoScene/Ghost/mesh\" meta=\"isInstance=1\" instance-of "
                      "\"/RhinoScene/__TMN_Prototypes/proto_"),
            std::string::npos)
      << dump;
}
