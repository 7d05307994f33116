// The control-point delta replay and the shape stage of the pass: deltas are
// added to control points in their stored homogeneous form, the first stage
// that changes the geometry ends the chain, and the reset puts the rest
// geometry back exactly.
#include "evaluation_test_support.h"

#include <cmath>

#include "animation/MorphBindings.h"
#include "evaluation/ShapeReplay.h"
#include "xyz/BasePointInterop.h"
#include "rhinoSdk.h"

namespace {

// Tests put an object into the fixture's document, usually store its rest geometry on a track, and
// deform it either directly through Replay or through the manager's Seek. They then look the
// object up again by id and compare what the document holds with the rest geometry plus the delta.
// Fresh lookups matter because a replacement leaves earlier object and geometry pointers behind.
// The result's flags separate two outcomes: replaced means new geometry was put in, handled also
// covers grips that were moved. Tests that end with a reset check that nothing of the deformation
// remains.
class ShapeReplayTest : public EvaluationTest {
 protected:
  // A rational quadratic: a quarter circle with its middle weight 1/sqrt(2).
  static ON_NurbsCurve Arc() {
    ON_NurbsCurve curve(3, true, 3, 3);
    // openNURBS stores order + count - 2 knots, here 3 + 3 - 2 = 4, without extra end knots. The
    // values 0, 0, 1, 1 clamp the curve to its first and last control points.
    for (int i = 0; i < 4; ++i) curve.m_knot[(size_t)i] = i < 2 ? 0.0 : 1.0;
    const double w = 1.0 / std::sqrt(2.0);
    curve.SetCV(0, ON_4dPoint(1, 0, 0, 1));
    // Stored as (x*w, y*w, z*w, w): the point (1, 1, 0) with weight w becomes (w, w, 0, w).
    curve.SetCV(1, ON_4dPoint(w, w, 0, w));
    curve.SetCV(2, ON_4dPoint(0, 1, 0, 1));
    return curve;
  }
  // Curves, SubD vertices and grips need one index and pass -1 for j. The part stays -1 unless a
  // delta has to name one face of a Brep. The weight fields are left at their defaults, so a
  // caller that wants a weight delta sets them afterwards.
  static DeformationComponent Cv(int kind, int i, int j, const ON_3dVector& delta, int part = -1) {
    DeformationComponent c;
    c.kind = kind;
    c.part = part;
    c.indexI = i;
    c.indexJ = j;
    c.delta = delta;
    return c;
  }
  // A flat grid mesh of n x n quads in the XY plane.
  static ON_Mesh Grid(int n) {
    ON_Mesh mesh;
    // Vertices are appended row by row, so (i, j) has index j * (n + 1) + i. For n = 2 the centre
    // (1, 1, 0) is vertex 4, the one the tests below bend.
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, j, 0));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Lower left corner of the quad; a step up one row adds n + 1. For n = 2 and i = j = 1, a
        // is 4 and the quad is 4, 5, 8, 7, counter-clockwise seen from above.
        const int a = j * (n + 1) + i;
        mesh.SetQuad(mesh.FaceCount(), a, a + 1, a + n + 2, a + n + 1);
      }
    return mesh;
  }
  // Looks the object up on each call, so a test can replay several times on one id without passing
  // an object that an earlier replay has replaced. The surface, Brep and SubD are optional rest
  // geometry; curve and mesh rest geometry comes from the track's snapshots.
  ShapeReplayResult Replay(const ON_UUID& id, AnimationTrack& track, const std::vector<ON_3dVector>& offsets,
                           const std::vector<DeformationComponent>& components, const ON_NurbsSurface* surface = nullptr,
                           const ON_Brep* brep = nullptr, const ON_SubD* subd = nullptr) {
    return ReplayControlPointDeltas(*manager, *doc, id, track, doc->LookupObject(id), offsets, components, surface, brep, subd, false, false);
  }
};

TEST_F(ShapeReplayTest, RationalCurveDeltasStayHomogeneous) {
  const ON_NurbsCurve arc = Arc();
  const ON_UUID id = doc->AddCurveObject(arc)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  ASSERT_TRUE(track->SetCurveSnapshot(arc));
  // {component, the control point it changes}: the delta goes onto (x, y, z)
  // as stored (x*w, y*w, z*w), the weight delta onto w.
  DeformationComponent both = Cv(DeformationComponentKind::CurveCV, 1, -1, {0.1, -0.2, 0.3});
  both.hasWeightDelta = true;
  both.weightDelta = 0.25;
  // The vector is zero, so this row passes only if a weight change alone counts as a significant
  // delta.
  DeformationComponent weightOnly = Cv(DeformationComponentKind::CurveCV, 1, -1, {0, 0, 0});
  weightOnly.hasWeightDelta = true;
  weightOnly.weightDelta = 0.5;
  const DeformationComponent vectorOnly = Cv(DeformationComponentKind::CurveCV, 2, -1, {0, 0, 2});
  struct Row {
    DeformationComponent c;
  } rows[] = {{both}, {weightOnly}, {vectorOnly}};
  for (const Row& row : rows) {
    // The rows share one object and one track, yet each result is compared with the arc. Replay
    // must therefore start from the snapshot: the second row expects a weight of 0.7071 + 0.5 =
    // 1.2071, without the 0.25 the first row added.
    const ShapeReplayResult r = Replay(id, *track, {}, {row.c});
    ASSERT_TRUE(r.replaced) << "cv " << row.c.indexI;
    const ON_NurbsCurve* out = ON_NurbsCurve::Cast(doc->LookupObject(id)->Geometry());
    ASSERT_NE(nullptr, out);
    ON_4dPoint got, rest;
    ASSERT_TRUE(out->GetCV(row.c.indexI, got));
    ASSERT_TRUE(arc.GetCV(row.c.indexI, rest));
    // No weight enters the sum. In the first row x goes from 0.7071 to 0.8071; scaling the delta
    // by the weight would give 0.7778 instead.
    EXPECT_DOUBLE_EQ(rest.x + row.c.delta.x, got.x);
    EXPECT_DOUBLE_EQ(rest.y + row.c.delta.y, got.y);
    EXPECT_DOUBLE_EQ(rest.z + row.c.delta.z, got.z);
    EXPECT_DOUBLE_EQ(rest.w + (row.c.hasWeightDelta ? row.c.weightDelta : 0.0), got.w);
    // The other control points are the snapshot's.
    ON_4dPoint other, otherRest;
    // Picks a control point the row does not touch. These rows edit points 1 and 2, so k is 0
    // here; the other arm serves a row that edits point 0.
    const int k = row.c.indexI == 0 ? 1 : 0;
    ASSERT_TRUE(out->GetCV(k, other));
    ASSERT_TRUE(arc.GetCV(k, otherRest));
    EXPECT_EQ(otherRest.w, other.w);
    EXPECT_EQ(otherRest.x, other.x);
  }
}

TEST_F(ShapeReplayTest, FirstStageThatReplacesEndsTheChain) {
  const ON_NurbsCurve arc = Arc();
  const ON_UUID id = doc->AddCurveObject(arc)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetCurveSnapshot(arc);
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  // Two stages could act here, a curve delta and a rest Brep. If the chain ran on after the curve
  // was rebuilt, the box would overwrite it and the object type below would be a Brep.
  const ShapeReplayResult r = Replay(id, *track, {}, {Cv(DeformationComponentKind::CurveCV, 0, -1, {1, 0, 0})}, nullptr, box.get());
  EXPECT_TRUE(r.replaced);
  EXPECT_EQ(ON::curve_object, doc->LookupObject(id)->ObjectType());
  // Insignificant deltas replace nothing; the snapshot stage then takes over.
  const ShapeReplayResult s = Replay(id, *track, {}, {Cv(DeformationComponentKind::CurveCV, 0, -1, {1e-10, 0, 0})}, nullptr, box.get());
  // The flag is true in both calls and cannot tell which stage acted, so the object type decides.
  // A replacement may change the type: the curve's id now holds a box.
  EXPECT_TRUE(s.replaced);
  EXPECT_EQ(ON::brep_object, doc->LookupObject(id)->ObjectType());
}

TEST_F(ShapeReplayTest, BrepFacesOneFaceRebuildsManyFacesEditInPlace) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 1, 1})));
  ON_Brep single;
  // A Brep with a single face, made from the box's first side, so that both face counts are tried
  // on the same kind of surface.
  single.AddFace(*box->Face(0));
  const ON_UUID one = doc->AddBrepObject(single)->Id();
  const ON_UUID six = doc->AddBrepObject(*box)->Id();
  AnimationTrack* t1 = manager->GetOrCreateTrack(one, TrackType::Keyframe);
  AnimationTrack* t6 = manager->GetOrCreateTrack(six, TrackType::Keyframe);
  const ON_3dVector up(0, 0, 0.5);
  // With only one face the delta needs no part, so it stays -1.
  ASSERT_TRUE(Replay(one, *t1, {}, {Cv(DeformationComponentKind::SurfaceCV, 1, 1, up)}, nullptr, &single).replaced);
  const ON_Brep* b1 = ON_Brep::Cast(doc->LookupObject(one)->Geometry());
  ASSERT_EQ(1, b1->FaceCount());
  ON_3dPoint p, rest;
  b1->Face(0)->GetCV(1, 1, p);
  single.Face(0)->GetCV(1, 1, rest);
  EXPECT_EQ(rest + up, p);

  // Part 3 is the face index; (0, 1) is the control point within that face's surface.
  ASSERT_TRUE(Replay(six, *t6, {}, {Cv(DeformationComponentKind::SurfaceCV, 0, 1, up, 3)}, nullptr, box.get()).replaced);
  const ON_Brep* b6 = ON_Brep::Cast(doc->LookupObject(six)->Geometry());
  ASSERT_EQ(6, b6->FaceCount());
  // All six faces are compared, so a delta that reached the wrong face, or more than one, shows
  // up. Only face 3 may differ from the box, by 0.5 in z.
  for (int f = 0; f < 6; ++f) {
    b6->Face(f)->GetCV(0, 1, p);
    box->Face(f)->GetCV(0, 1, rest);
    EXPECT_EQ(f == 3 ? rest + up : rest, p) << "face " << f;
  }
}

TEST_F(ShapeReplayTest, SubDVerticesTakeTheVectorPart) {
  ON_SubD subd;
  // AddVertex returns the vertex id, and a SubDVertex delta addresses the vertex by that id
  // through indexI.
  const unsigned a = subd.AddVertex({0, 0, 0}), b = subd.AddVertex({1, 0, 0}), c = subd.AddVertex({0, 1, 0});
  subd.AddFace({a, b, c});
  CRhinoObject* object = CRhinoObject::CreateForGeometry(new ON_SubD(subd), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(object));
  const ON_UUID id = object->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  // Id 99 belongs to no vertex. Its delta has to be passed over without spoiling the valid one, so
  // the call still reports a replacement.
  ASSERT_TRUE(Replay(id, *track, {}, {Cv(DeformationComponentKind::SubDVertex, (int)b, -1, {0, 0, 2}), Cv(DeformationComponentKind::SubDVertex, 99, -1, {1, 1, 1})}, nullptr, nullptr, &subd).replaced);
  ON_3dPoint p;
  ASSERT_TRUE(ON_SubD::Cast(doc->LookupObject(id)->Geometry())->GetVertexPoint(b, p));
  EXPECT_EQ(ON_3dPoint(1, 0, 2), p);
}

TEST_F(ShapeReplayTest, MeshOffsetsKeepTheTextureMapping) {
  ON_Mesh grid = Grid(2);
  for (int i = 0; i < grid.VertexCount(); ++i) {
    // Every vertex gets its own u, from 0 to 1 in steps of 1/8, so lost or reordered coordinates
    // would be noticed.
    grid.SetTextureCoord(i, i / 8.0, 0.5);
    grid.m_S.emplace_back(i, -i);
  }
  grid.m_Ttag.m_mapping_id = ON_UuidFromString(L"3c5e7a90-1b2d-4f6e-8a9c-0e1f2a3b4c5d");
  grid.m_Ttag.m_mapping_type = 4;
  // A further coordinate set with its own mapping tag and three components per point, kept apart
  // from m_T. A copy of the vertices, faces and m_T alone would drop it.
  ON_TextureCoordinates set;
  set.m_tag.m_mapping_id = ON_UuidFromString(L"9e8d7c6b-5a49-4382-8170-6f5e4d3c2b1a");
  set.m_dim = 3;
  for (int i = 0; i < grid.VertexCount(); ++i) set.m_T.emplace_back(i, 1, 2);
  grid.m_TC.push_back(set);
  const ON_UUID id = doc->AddMeshObject(grid)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetMeshSnapshot(grid);
  // One offset per vertex: a 2 x 2 grid has 3 * 3 = 9. Only the centre is lifted, so the mesh
  // really changes shape while its mapping has to stay.
  std::vector<ON_3dVector> offsets(9, ON_3dVector(0, 0, 0));
  offsets[4] = ON_3dVector(0, 0, 1);
  ASSERT_TRUE(Replay(id, *track, offsets, {}).replaced);
  const ON_Mesh* mesh = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  EXPECT_EQ(grid.m_V[4] + offsets[4], mesh->m_V[4]);
  // Compared for equality, not within a tolerance: the coordinates must be carried over as stored,
  // not computed anew from the bent shape.
  EXPECT_EQ(grid.m_T, mesh->m_T);
  EXPECT_TRUE(grid.m_Ttag == mesh->m_Ttag);
  EXPECT_EQ(grid.m_S, mesh->m_S);
  ASSERT_EQ(1u, mesh->m_TC.size());
  EXPECT_TRUE(set.m_tag == mesh->m_TC[0].m_tag);
  EXPECT_EQ(set.m_T, mesh->m_TC[0].m_T);
}

TEST_F(ShapeReplayTest, MeshOffsetsMoveTheFrameOnlyWhenUniform) {
  const ON_Mesh grid = Grid(2);
  struct Row {
    std::vector<ON_3dVector> offsets;
    bool replaced;
    ON_3dPoint basePoint;
  };
  const std::vector<ON_3dVector> uniform(9, ON_3dVector(1, 0, 0));
  std::vector<ON_3dVector> bent = uniform;
  bent[4] = ON_3dVector(1, 0, 0.5);
  // Equal offsets are a plain translation, so the base point goes along from (1, 1, 0) to (2, 1,
  // 0). One differing offset makes it a deformation and the base point stays. Eight offsets for
  // nine vertices do not fit, and the mesh is left as it was instead of being moved in part.
  const Row rows[] = {{uniform, true, {2, 1, 0}}, {bent, true, {1, 1, 0}}, {std::vector<ON_3dVector>(8, ON_3dVector(1, 0, 0)), false, {1, 1, 0}}};
  for (const Row& row : rows) {
    // A new object and track for each row, so that a base point moved by one row does not become
    // the start of the next.
    const ON_UUID id = doc->AddMeshObject(grid)->Id();
    XYZFrame frame;
    frame.hasPoint = true;
    frame.point = ON_3dPoint(1, 1, 0);
    ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, frame));
    AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
    track->SetMeshSnapshot(grid);
    const ShapeReplayResult r = Replay(id, *track, row.offsets, {});
    EXPECT_EQ(row.replaced, r.replaced) << row.offsets.size();
    const ON_Mesh* mesh = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
    if (row.replaced)
      for (size_t i = 0; i < 9; ++i) EXPECT_EQ(grid.m_V[i] + row.offsets[i], mesh->m_V[i]);
    else
      EXPECT_EQ(grid.m_V, mesh->m_V);
    XYZFrame after;
    ASSERT_TRUE(BasePointInterop::GetFrame(doc->LookupObject(id), after));
    EXPECT_TRUE(PointNear(row.basePoint, after.point, kPlaceTolerance));
  }
}

TEST_F(ShapeReplayTest, CageGripsRebuildTheControlAndDeformItsBoundCaptive) {
  ON_MorphControl control;
  ASSERT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(cage));
  const ON_UUID cageId = cage->Id();
  ON_Mesh triangle;
  triangle.SetVertex(0, {2, 2, 2});
  triangle.SetVertex(1, {0, 2, 2});
  triangle.SetVertex(2, {2, 0, 2});
  // All three vertices lie on corners of the cage's top, and vertex 0 lies on (2, 2, 2), the
  // corner moved below.
  triangle.SetTriangle(0, 0, 1, 2);
  const ON_UUID captiveId = doc->AddMeshObject(triangle)->Id();
  ASSERT_TRUE(manager->BindMorphTargets(*doc, cageId, {captiveId}));
  AnimationTrack* track = manager->GetOrCreateTrack(cageId, TrackType::Keyframe);
  track->SetMorphControlSnapshot(control);
  track->SetCageSnapshot(control.m_nurbs_cage);
  // A grip delta carries only a grip number. This map turns grip 7 into the cage control point (1,
  // 1, 1), which is the corner (2, 2, 2) of the 2 x 2 x 2 cage.
  track->SetCageGripMap({{7, CageGripIndex{1, 1, 1}}});
  const ShapeReplayResult r = Replay(cageId, *track, {}, {Cv(DeformationComponentKind::Grip, 7, -1, {0, 0, 3})});
  EXPECT_TRUE(r.handled);
  ON_3dPoint corner;
  ASSERT_TRUE(ON_MorphControl::Cast(doc->LookupObject(cageId)->Geometry())->m_nurbs_cage.GetCV(1, 1, 1, corner));
  EXPECT_EQ(ON_3dPoint(2, 2, 5), corner);
  // The bound mesh's corner vertex sits on the moved cage corner.
  EXPECT_TRUE(PointNear(ON_Mesh::Cast(doc->LookupObject(captiveId)->Geometry())->m_V[0], {2, 2, 5}, kPlaceTolerance));
  // The reset puts the rest cage and the undeformed captive back.
  manager->ResetObjectsToRest(false);
  ASSERT_TRUE(ON_MorphControl::Cast(doc->LookupObject(cageId)->Geometry())->m_nurbs_cage.GetCV(1, 1, 1, corner));
  EXPECT_EQ(ON_3dPoint(2, 2, 2), corner);
  // Vertices are compared for equality, so the captive must get back its undeformed values; a
  // deformation undone only approximately would fail.
  EXPECT_EQ(triangle.m_V, ON_Mesh::Cast(doc->LookupObject(captiveId)->Geometry())->m_V);
}

TEST_F(ShapeReplayTest, DeformationTrackPlaysThroughThePassAndResetRestoresTheRest) {
  const ON_Mesh grid = Grid(3);
  const ON_UUID id = doc->AddMeshObject(grid)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetMeshSnapshot(grid);
  std::vector<ON_3dVector> lift(16, ON_3dVector(0, 0, 0));
  // Vertex 5 of the 4 x 4 points is (1, 1, 0). Both keyframes share the same point, so the vertex
  // offsets are what differs between them.
  lift[5] = ON_3dVector(0, 0, 2);
  AnimationKeyframe k0(0.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  k0.SetVertexOffsets(std::vector<ON_3dVector>(16, ON_3dVector(0, 0, 0)));
  AnimationKeyframe k1(1.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
  k1.SetVertexOffsets(lift);
  ASSERT_TRUE(track->AddKeyframe(k0));
  ASSERT_TRUE(track->AddKeyframe(k1));
  manager->Seek(0.5);
  const ON_Mesh* mesh = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  // Halfway between the keyframes the offset is halfway too: 0 + 0.5 * (2 - 0) = 1.
  EXPECT_NEAR(1.0, mesh->m_V[5].z, 1e-12);
  manager->Seek(1.0);
  mesh = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  // The offset is applied to the rest mesh, not to the pose of the last Seek; adding onto that
  // would give 1 + 2 = 3.
  EXPECT_NEAR(2.0, mesh->m_V[5].z, 1e-12);
  manager->ResetObjectsToRest(false);
  mesh = ON_Mesh::Cast(doc->LookupObject(id)->Geometry());
  EXPECT_EQ(grid.m_V, mesh->m_V);
  EXPECT_EQ(grid.FaceCount(), mesh->FaceCount());
}

TEST_F(ShapeReplayTest, GripDeltasWithARestSnapshotMoveTheObjectsOwnGrips) {
  ON_NurbsCurve line(3, false, 2, 2);
  line.m_knot = {0.0, 1.0};
  line.SetCV(0, ON_3dPoint(0, 0, 0));
  line.SetCV(1, ON_3dPoint(4, 0, 0));
  const ON_UUID id = doc->AddCurveObject(line)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  // Two parallel lists: grip index 0 or 1 and its rest position, to which a delta for that grip is
  // added.
  track->SetGripSnapshot({0, 1}, {ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0)});
  // Unmatched grip indices are passed over.
  const ShapeReplayResult r =
      Replay(id, *track, {}, {Cv(DeformationComponentKind::Grip, 1, -1, {0, 0, 2}), Cv(DeformationComponentKind::Grip, 9, -1, {1, 1, 1})});
  EXPECT_TRUE(r.handled);
  // Grip edits are reported as handled only. A caller that looked at replaced alone would take
  // this for nothing done.
  EXPECT_FALSE(r.replaced);
  const CRhinoObject* now = doc->LookupObject(id);
  ON_3dPoint p;
  ASSERT_TRUE(ON_NurbsCurve::Cast(now->Geometry())->GetCV(1, p));
  EXPECT_EQ(ON_3dPoint(4, 0, 2), p);
  EXPECT_FALSE(now->GripsOn());  // off again, as it was
  // The track has no curve snapshot, only the grip positions, and the reset must still bring the
  // end point back from (4, 0, 2) to (4, 0, 0).
  manager->ResetObjectsToRest(false);
  ASSERT_TRUE(ON_NurbsCurve::Cast(doc->LookupObject(id)->Geometry())->GetCV(1, p));
  EXPECT_EQ(ON_3dPoint(4, 0, 0), p);
}

TEST_F(ShapeReplayTest, WhilePlayingAFrameIndexIsAppliedOnce) {
  const ON_Mesh grid = Grid(1);
  const ON_UUID id = doc->AddMeshObject(grid)->Id();
  AnimationTrack* track = manager->GetOrCreateTrack(id, TrackType::Keyframe);
  track->SetMeshSnapshot(grid);
  // Offsets rising from 1 to 2 between 1 s and 2 s.
  for (double t : {1.0, 2.0}) {
    AnimationKeyframe k(t, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    k.SetVertexOffsets(std::vector<ON_3dVector>(4, ON_3dVector(0, 0, t)));
    ASSERT_TRUE(track->AddKeyframe(k));
  }
  ASSERT_TRUE(manager->Play());
  // A replacement gives the object a new runtime serial number, so an equal number before and
  // after means the geometry was not replaced.
  auto serial = [&] { return doc->LookupObject(id)->RuntimeSerialNumber(); };
  // Called directly with a time, so the test chooses the frame and does not depend on the playback
  // clock. 1.5 s is frame 1.5 * 30 = 45.
  ASSERT_NE(nullptr, ApplyTrackDeformation(*manager, *doc, id, *track, doc->LookupObject(id), 1.5, nullptr));
  EXPECT_NEAR(1.5, ON_Mesh::Cast(doc->LookupObject(id)->Geometry())->m_V[0].z, 1e-12);
  const unsigned int applied = serial();
  // The same frame index (1.51 s at 30 fps) again: nothing is replaced.
  ApplyTrackDeformation(*manager, *doc, id, *track, doc->LookupObject(id), 1.51, nullptr);
  // 1.51 * 30 = 45.3 falls in frame 45 again. Applied a second time, the mesh would rise to 1.51
  // and get a new serial number.
  EXPECT_EQ(applied, serial());
  manager->Stop();
}

TEST_F(ShapeReplayTest, CaptivesFollowAnAnimatedControlAndComeBackAtTheReset) {
  ON_MorphControl control;
  ASSERT_TRUE(control.CreateBoxCage({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 2, 2, 2));
  CRhinoObject* cage = CRhinoObject::CreateForGeometry(new ON_MorphControl(control), ON_3dmObjectAttributes());
  ASSERT_TRUE(doc->AddObject(cage));
  const ON_UUID cageId = cage->Id();
  const ON_Mesh grid = Grid(2);
  const ON_UUID captive = doc->AddMeshObject(grid)->Id();
  ASSERT_TRUE(manager->BindMorphTargets(*doc, cageId, {captive}));
  Animate(cageId, {{0.0, {0, 0, 0}, 0.0}, {1.0, {3, 0, 0}, 0.0}});
  manager->Seek(1.0);
  const ON_Mesh* moved = ON_Mesh::Cast(doc->LookupObject(captive)->Geometry());
  // The control is only translated, so each captive vertex must shift by the same (3, 0, 0), with
  // no distortion.
  for (size_t i = 0; i < grid.m_V.size(); ++i) EXPECT_TRUE(PointNear(grid.m_V[i] + ON_3dVector(3, 0, 0), moved->m_V[i], kPlaceTolerance));
  // With the live deform preview on, the pass leaves the captive alone.
  manager->ResetObjectsToRest(false);
  manager->SetLiveDeformPreviewEnabled(true);
  manager->Seek(0.5);
  EXPECT_EQ(grid.m_V, ON_Mesh::Cast(doc->LookupObject(captive)->Geometry())->m_V);
  // The deformed shape is available as a separate preview mesh while the document's mesh stays at
  // rest.
  ASSERT_NE(nullptr, manager->GetLiveDeformPreviewMesh(*doc, captive));
  manager->SetLiveDeformPreviewEnabled(false);
  // With the preview off the pass moves the captive itself again, which gives the last reset
  // something to undo.
  manager->Seek(1.0);
  manager->ResetObjectsToRest(false);
  EXPECT_EQ(grid.m_V, ON_Mesh::Cast(doc->LookupObject(captive)->Geometry())->m_V);
}

}  // namespace
