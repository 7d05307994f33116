// Meshes, the small brep and point objects: normals of known shapes,
// renumbering, transforms of normals, render meshes and archives.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "on_archive.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_pointgeometry.h"
#include "on_plane.h"
#include "on_xform.h"
#include "support/geometry_near.h"

namespace {

// Checks mesh, brep and point objects by building small shapes with known answers and comparing
// results with values worked out by hand. Shared builders make a plain and a textured box, and the
// archive helpers write an object to a byte buffer and read back all of it or a prefix, so round
// trips, truncation and flipped bits take the same path. Several failing reads start from an
// object with known content, which has to come out unchanged. This tolerance serves comparisons
// where rounding may occur; stored values that should pass through untouched are compared with
// plain equality.
constexpr double kMeshExact = 1e-12;

// The unit cube with shared corners: bottom 0..3 counter-clockwise, top 4..7, quads facing out.
ON_Mesh UnitBoxMesh() {
  ON_Mesh mesh;
  const ON_3dPoint corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and cannot
  // be used in a function that returns a mesh.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(mesh.SetVertex(i, corners[i]));
  // The corner order fixes the normal by the right-hand rule: quad 0 goes (0,0,0), (0,1,0),
  // (1,1,0), and (0,1,0) x (1,0,0) = (0,0,-1), out of the bottom. Tests rely on the face order
  // too: bottom, top, y = 0, x = 1, y = 1, x = 0.
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(mesh.SetQuad(f, quads[f][0], quads[f][1], quads[f][2], quads[f][3]));
  return mesh;
}

template <class T>
std::vector<unsigned char> WriteToBuffer(const T& object) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(object.Write(archive));
  return archive.Bytes();
}

template <class T>
bool ReadFromBuffer(const std::vector<unsigned char>& bytes, size_t size, T& object) {
  // The size is passed apart from the vector so that a test can offer a prefix of the bytes as a
  // truncated archive. It must not exceed bytes.size().
  ON_Read3dmBufferArchive archive(size, bytes.data(), false, 70, 0);
  return object.Read(archive);
}

void ExpectSameMesh(const ON_Mesh& a, const ON_Mesh& b) {
  EXPECT_EQ(a.m_V.size(), b.m_V.size());
  // The bound is the shorter array, since the size check above is not fatal and the loop still
  // runs when the counts differ.
  for (size_t i = 0; i < std::min(a.m_V.size(), b.m_V.size()); ++i) EXPECT_EQ(a.m_V[i], b.m_V[i]) << "vertex " << i;
  EXPECT_EQ(a.m_F, b.m_F);
  EXPECT_EQ(a.m_N, b.m_N);
  EXPECT_EQ(a.m_FN, b.m_FN);
  EXPECT_EQ(a.m_T, b.m_T);
  EXPECT_TRUE(a.m_Ttag == b.m_Ttag);
  EXPECT_EQ(a.m_S, b.m_S);
  EXPECT_EQ(a.m_C, b.m_C);
  // Fatal, unlike the checks above: the loop indexes both lists by the size of the first. The
  // ASSERT leaves this helper only, so the calling test carries on.
  ASSERT_EQ(a.m_TC.size(), b.m_TC.size());
  for (size_t k = 0; k < a.m_TC.size(); ++k) {
    EXPECT_TRUE(a.m_TC[k].m_tag == b.m_TC[k].m_tag) << "set " << k;
    EXPECT_EQ(a.m_TC[k].m_dim, b.m_TC[k].m_dim) << "set " << k;
    EXPECT_EQ(a.m_TC[k].m_T, b.m_TC[k].m_T) << "set " << k;
  }
}

// A mapping tag with every field set.
ON_MappingTag Tag(int n) {
  ON_MappingTag tag;
  tag.m_mapping_id = ON_UuidFromString(L"5a0c1f4e-2b7d-4e61-9c3a-0d8e6f1b2a70");
  // The last byte of the id, the type, the checksum and the x translation all follow n, so Tag(0),
  // Tag(1) and Tag(2) differ in each of them and swapped sets show up in a comparison.
  tag.m_mapping_id.Data4[7] = (unsigned char)n;
  tag.m_mapping_type = 2 + n;
  tag.m_mapping_crc = 0xC0FFEE00u + (unsigned)n;
  tag.m_mesh_xform = ON_Xform::TranslationTransformation(n, 0.5, -1);
  return tag;
}

// The unit box with texture coordinates, surface parameters and two further sets, all per vertex.
ON_Mesh TexturedBoxMesh() {
  ON_Mesh mesh = UnitBoxMesh();
  for (int i = 0; i < 8; ++i) {
    // Runs from (0, 1) at vertex 0 to (1, 0) at vertex 7. Sevenths have no exact binary form, so
    // equality after a round trip needs the full double.
    mesh.SetTextureCoord(i, i / 7.0, 1.0 - i / 7.0);
    mesh.m_S.emplace_back(i, 2.0 * i);
    mesh.m_C.emplace_back(10 * i, 255 - i, i, i);
  }
  mesh.m_Ttag = Tag(0);
  for (int k = 1; k <= 2; ++k) {
    ON_TextureCoordinates set;
    set.m_tag = Tag(k);
    set.m_dim = k + 1;
    // The third coordinate is nonzero in the three-dimensional set only. Vertex 6 gets (6, 1, 0)
    // in the first set and (6, 2, -6) in the second, so a value tells both its set and its vertex.
    for (int i = 0; i < 8; ++i) set.m_T.emplace_back(i, k, k == 2 ? -i : 0);
    mesh.m_TC.push_back(set);
  }
  return mesh;
}

}  // namespace

// ---- mesh ----

TEST(Mesh, UnitBoxNormalsPointOutOfTheCorners) {
  ON_Mesh mesh = UnitBoxMesh();
  ASSERT_TRUE(mesh.IsValid());
  EXPECT_EQ(6, mesh.QuadCount());
  EXPECT_FALSE(mesh.HasVertexNormals());
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ASSERT_TRUE(mesh.HasVertexNormals());
  const ON_3dPoint centre(0.5, 0.5, 0.5);
  // Three unit squares meet at each corner, so their equally weighted normals sum to a diagonal.
  // At corner 0 that is (-1, -1, -1), the same direction as the corner seen from the centre.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(VectorWithin(mesh.m_N[(size_t)i], (mesh.m_V[(size_t)i] - centre).UnitVector(), kMeshExact)) << "vertex normal #" << i;
  ASSERT_TRUE(mesh.ComputeFaceNormals());
  // Listed in the order in which UnitBoxMesh adds its quads.
  const ON_3dVector expected[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int f = 0; f < 6; ++f) EXPECT_TRUE(VectorWithin(mesh.m_FN[(size_t)f], expected[f], kMeshExact)) << "face normal #" << f;
  ON_BoundingBox box = mesh.BoundingBox();
  EXPECT_EQ(ON_3dPoint(0, 0, 0), box.m_min);
  EXPECT_EQ(ON_3dPoint(1, 1, 1), box.m_max);
}

TEST(Mesh, VertexNormalsAreAreaWeighted) {
  // A big triangle in z = 0 and a small one tilted up, sharing vertex 0.
  ON_Mesh mesh;
  const ON_3dPoint v[5] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, -1, 0}, {0, 0, 1}};
  for (int i = 0; i < 5; ++i) mesh.SetVertex(i, v[i]);
  mesh.SetTriangle(0, 0, 1, 2);  // area 8, normal +z
  mesh.SetTriangle(1, 0, 4, 3);  // area 0.5, normal +x
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  // Twice the area times the normal is (0, 0, 16) for the big triangle and (1, 0, 0) for the small
  // one, which add up to (1, 0, 16). An unweighted mean would give the direction (1, 0, 1)
  // instead. The two vertices checked next belong to one triangle each and take its normal
  // unchanged.
  EXPECT_TRUE(VectorWithin(mesh.m_N[0], ON_3dVector(1, 0, 16).UnitVector(), kMeshExact)) << "shared vertex #" << 0;
  EXPECT_TRUE(VectorWithin(mesh.m_N[1], ON_3dVector(0, 0, 1), kMeshExact)) << "big triangle vertex #" << 1;
  EXPECT_TRUE(VectorWithin(mesh.m_N[3], ON_3dVector(1, 0, 0), kMeshExact)) << "small triangle vertex #" << 3;
}

TEST(Mesh, CompactDropsBadFacesAndUnusedVerticesAndRemaps) {
  ON_Mesh mesh;
  for (int i = 0; i < 7; ++i) {
    // Position, normal and texture coordinate are all computed from the index i, so after
    // renumbering each entry still tells which vertex it came from.
    mesh.SetVertex(i, ON_3dPoint(i, i * i, 1.0));
    mesh.SetVertexNormal(i, ON_3dVector(i, 0, 0));
    mesh.SetTextureCoord(i, 0.1 * i, 0.5);
  }
  mesh.SetTriangle(0, 0, 2, 4);
  mesh.SetTriangle(1, 1, 1, 3);   // degenerate
  mesh.SetQuad(2, 4, 5, 6, 2);
  mesh.SetTriangle(3, 0, 9, 2);   // index out of range
  mesh.SetQuad(4, 5, 6, 5, 0);    // quad with a repeated corner
  EXPECT_FALSE(mesh.ComputeFaceNormals());  // face 3 cannot be measured
  // Filled by hand, since the call above fails. The z value is 10 plus the face index, which makes
  // the surviving normals traceable to their faces.
  mesh.m_FN = {{0, 0, 10}, {0, 0, 11}, {0, 0, 12}, {0, 0, 13}, {0, 0, 14}};
  EXPECT_FALSE(mesh.IsValid());

  ASSERT_TRUE(mesh.Compact());
  ASSERT_TRUE(mesh.IsValid());
  // Vertices 1 and 3 are used by the degenerate face 1 alone, so they go with it. The rest keep
  // their relative order, which gives the map 0, 2, 4, 5, 6 to 0, 1, 2, 3, 4.
  const int kept[5] = {0, 2, 4, 5, 6};
  ASSERT_EQ(5, mesh.VertexCount());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ON_3dPoint(kept[i], kept[i] * kept[i], 1.0), mesh.m_V[(size_t)i]) << i;
    EXPECT_EQ(ON_3dVector(kept[i], 0, 0), mesh.m_N[(size_t)i]) << i;
    EXPECT_EQ(ON_2dPoint(0.1 * kept[i], 0.5), mesh.m_T[(size_t)i]) << i;
  }
  ASSERT_EQ(2, mesh.FaceCount());
  // A triangle is stored with its third index repeated. Old face 0 (0, 2, 4) becomes (0, 1, 2, 2),
  // and old face 2 (4, 5, 6, 2) becomes (2, 3, 4, 1).
  const ON_MeshFace tri{{0, 1, 2, 2}}, quad{{2, 3, 4, 1}};
  EXPECT_EQ(tri, mesh.m_F[0]);
  EXPECT_EQ(quad, mesh.m_F[1]);
  EXPECT_EQ((std::vector<ON_3dVector>{{0, 0, 10}, {0, 0, 12}}), mesh.m_FN);
}

TEST(Mesh, AppendOffsetsIndicesAndKeepsSharedArraysOnly) {
  ON_Mesh mesh = UnitBoxMesh();
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ON_Mesh tri;
  tri.SetVertex(0, ON_3dPoint(5, 0, 0));
  tri.SetVertex(1, ON_3dPoint(6, 0, 0));
  tri.SetVertex(2, ON_3dPoint(5, 1, 0));
  tri.SetTriangle(0, 0, 1, 2);
  ASSERT_TRUE(tri.ComputeVertexNormals());

  // Appending to an empty mesh has to act as a full copy. The empty target has no normals, but
  // that must not count as a reason to drop those of the source.
  ON_Mesh empty;
  ASSERT_TRUE(empty.Append(mesh));
  ExpectSameMesh(mesh, empty);

  ASSERT_TRUE(mesh.Append(tri));
  EXPECT_EQ(11, mesh.VertexCount());
  EXPECT_EQ(7, mesh.FaceCount());
  // The box has 8 vertices, so the triangle's indices 0, 1, 2, 2 move up by 8.
  const ON_MeshFace expected{{8, 9, 10, 10}};
  EXPECT_EQ(expected, mesh.m_F[6]);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tri.m_V[(size_t)k], mesh.m_V[(size_t)mesh.m_F[6].vi[k]]);
  ASSERT_TRUE(mesh.HasVertexNormals());
  EXPECT_EQ(ON_3dVector(0, 0, 1), mesh.m_N[9]);

  // The same triangle without normals. Keeping the old ones would leave 11 normals for 14
  // vertices, so the whole array has to go for the mesh to stay valid.
  ON_Mesh bare = tri;
  bare.m_N.clear();
  ASSERT_TRUE(mesh.Append(bare));
  EXPECT_EQ(14, mesh.VertexCount());
  EXPECT_FALSE(mesh.HasVertexNormals());
  EXPECT_TRUE(mesh.IsValid());

  // Source and target are the same object here, so the result is right only if the append copes
  // with arrays that grow while they are being read.
  ASSERT_TRUE(tri.Append(tri));
  EXPECT_EQ(6, tri.VertexCount());
  EXPECT_EQ((ON_MeshFace{{3, 4, 5, 5}}), tri.m_F[1]);
}

TEST(Mesh, NormalsFollowTheInverseTranspose) {
  // The quad on the plane z = x.
  ON_Mesh base;
  const ON_3dPoint v[4] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) base.SetVertex(i, v[i]);
  base.SetQuad(0, 0, 1, 2, 3);
  ASSERT_TRUE(base.ComputeVertexNormals());
  ASSERT_TRUE(base.ComputeFaceNormals());
  EXPECT_TRUE(VectorWithin(base.m_N[0], ON_3dVector(-1, 0, 1).UnitVector(), kMeshExact)) << "plane normal #" << 0;

  // The expected normal is the inverse transpose applied to (-1, 0, 1). For the scale by (2, 1, 1)
  // that gives (-1/2, 0, 1), parallel to (-1, 0, 2). The mirror turns it into (1, 0, 1), and a
  // translation leaves it as it was.
  struct Row {
    const char* what;
    ON_Xform xform;
    ON_3dVector normal;
  } rows[] = {
      // z = x becomes z = x / 2.
      {"non-uniform scale", ON_Xform::DiagonalTransformation(2, 1, 1), ON_3dVector(-1, 0, 2).UnitVector()},
      {"mirror in x", ON_Xform::DiagonalTransformation(-1, 1, 1), ON_3dVector(1, 0, 1).UnitVector()},
      {"rotation about z", ON_Xform::RotationTransformation(0.5 * ON_PI, ON_3dVector(0, 0, 1), ON_3dPoint(3, 3, 3)),
       ON_3dVector(0, -1, 1).UnitVector()},
      {"translation", ON_Xform::TranslationTransformation(4, 5, 6), ON_3dVector(-1, 0, 1).UnitVector()},
  };
  int row = 0;
  for (const Row& r : rows) {
    ON_Mesh mesh = base;
    ASSERT_TRUE(mesh.Transform(r.xform)) << r.what;
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(PointWithin(mesh.m_V[(size_t)i], r.xform * v[i], kMeshExact)) << r.what << " #" << i;
      EXPECT_TRUE(VectorWithin(mesh.m_N[(size_t)i], r.normal, kMeshExact)) << r.what << " #" << i;
    }
    EXPECT_TRUE(VectorWithin(mesh.m_FN[0], r.normal, kMeshExact)) << r.what << " #" << row++;
  }
  // Without a mirror the transformed normals agree with normals measured on the transformed mesh.
  ON_Mesh scaled = base;
  scaled.Transform(ON_Xform::DiagonalTransformation(2, 3, 0.5));
  // Copied before ComputeVertexNormals overwrites m_N, so that the carried normals can be held
  // against the measured ones. Both should point along (-1, 0, 4).
  const std::vector<ON_3dVector> carried = scaled.m_N;
  ASSERT_TRUE(scaled.ComputeVertexNormals());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(VectorWithin(carried[(size_t)i], scaled.m_N[(size_t)i], kMeshExact)) << "measured #" << i;
}

TEST(MeshArchive, RoundTripTruncationAndBadIndices) {
  ON_Mesh mesh = UnitBoxMesh();
  // A triangle beside the six quads, so that both kinds of face go through the archive.
  mesh.SetTriangle(6, 0, 1, 4);
  mesh.ComputeVertexNormals();
  mesh.ComputeFaceNormals();
  for (int i = 0; i < 8; ++i) mesh.SetTextureCoord(i, i / 7.0, 1.0 - i / 7.0);
  const std::vector<unsigned char> bytes = WriteToBuffer(mesh);
  ON_Mesh back;
  ASSERT_TRUE(ReadFromBuffer(bytes, bytes.size(), back));
  ExpectSameMesh(mesh, back);

  const ON_Mesh sentinel = UnitBoxMesh();
  // Tries each length short of the full one. Every such read has to fail and leave the mesh as it
  // was, with no partly filled arrays.
  for (size_t size = 0; size < bytes.size(); ++size) {
    ON_Mesh m = sentinel;
    EXPECT_FALSE(ReadFromBuffer(bytes, size, m)) << "size " << size;
    ExpectSameMesh(sentinel, m);
  }

  ON_Mesh bad = UnitBoxMesh();
  // Index 8 is one past the last vertex, 7. Writing such a mesh still succeeds, so it is the
  // reader that has to refuse it.
  bad.SetTriangle(6, 0, 1, 8);
  const std::vector<unsigned char> bad_bytes = WriteToBuffer(bad);
  ON_Mesh m = sentinel;
  EXPECT_FALSE(ReadFromBuffer(bad_bytes, bad_bytes.size(), m));
  ExpectSameMesh(sentinel, m);

  // A vertex count far beyond the bytes present.
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  w.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
  // Claims 1,073,741,824 vertices, which at three doubles each would take 24 GiB, while a single
  // double follows. The count has to be refused and the mesh left alone.
  w.WriteInt(1 << 30);
  w.WriteInt(0);
  w.WriteBool(true);
  w.WriteBool(true);
  w.WriteBool(false);
  w.WriteDouble(1.0);
  w.EndWrite3dmChunk();
  EXPECT_FALSE(ReadFromBuffer(w.Bytes(), w.SizeOfArchive(), m));
  ExpectSameMesh(sentinel, m);
}

TEST(MeshArchive, TextureDataRoundTripsAndFollowsTheVertices) {
  const ON_Mesh textured = TexturedBoxMesh();
  ASSERT_TRUE(textured.IsValid());
  const std::vector<unsigned char> bytes = WriteToBuffer(textured);
  ON_Mesh back;
  ASSERT_TRUE(ReadFromBuffer(bytes, bytes.size(), back));
  ExpectSameMesh(textured, back);
  const ON_Mesh sentinel = UnitBoxMesh();
  for (size_t size = 0; size < bytes.size(); size += 7) {
    ON_Mesh m = sentinel;
    EXPECT_FALSE(ReadFromBuffer(bytes, size, m)) << "size " << size;
    ExpectSameMesh(sentinel, m);
  }

  // Compact drops vertex 5 (no face uses it after the faces touching it go): every array follows.
  ON_Mesh compacted = textured;
  // These three faces use vertices 0, 1, 2, 3, 4, 6 and 7. The braced list copies them before the
  // assignment replaces m_F, so reading from the same vector is allowed.
  compacted.m_F = {compacted.m_F[0], compacted.m_F[4], compacted.m_F[5]};  // bottom, back and left faces
  ASSERT_TRUE(compacted.Compact());
  ASSERT_EQ(7, compacted.VertexCount());
  EXPECT_EQ(ON_2dPoint(6, 12), compacted.m_S[5]);  // old vertex 6
  EXPECT_EQ(ON_3dPoint(6, 2, -6), compacted.m_TC[1].m_T[5]);
  EXPECT_EQ(ON_Color(60, 249, 6, 6), compacted.m_C[5]);
  EXPECT_TRUE(compacted.IsValid());

  // Appending a mesh without the sets drops them; a partial set makes a mesh invalid.
  ON_Mesh appended = textured;
  ASSERT_TRUE(appended.Append(UnitBoxMesh()));
  EXPECT_TRUE(appended.m_S.empty());
  EXPECT_TRUE(appended.m_TC.empty());
  EXPECT_TRUE(appended.m_C.empty());
  ON_Mesh same = textured;
  ASSERT_TRUE(same.Append(textured));
  EXPECT_EQ(16u, same.m_S.size());
  // The appended copy starts at index 8, so its vertex 3 lands at 11.
  EXPECT_EQ(textured.m_C[3], same.m_C[11]);
  EXPECT_EQ(16u, same.m_TC[0].m_T.size());
  ON_Mesh partial = textured;
  partial.m_TC[0].m_T.pop_back();
  EXPECT_FALSE(partial.IsValid());
  ON_Mesh partialColors = textured;
  partialColors.m_C.pop_back();
  EXPECT_FALSE(partialColors.IsValid());

  // A file of the first minor version (no texture data after the coordinates) still reads.
  ON_Write3dmBufferArchive w(0, 0, 70, 0);
  ASSERT_TRUE(w.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0));
  w.WriteInt(3);
  w.WriteInt(1);
  w.WriteBool(false);
  w.WriteBool(false);
  w.WriteBool(false);
  const double v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  w.WriteDouble(9, v);
  // Four indices are stored per face, a triangle repeating its last one.
  for (int k : {0, 1, 2, 2}) w.WriteInt(k);
  ASSERT_TRUE(w.EndWrite3dmChunk());
  // Starts from a textured mesh, so the read has to clear the arrays and the tag that this archive
  // does not hold, rather than leave the old ones behind.
  ON_Mesh old = textured;
  ASSERT_TRUE(ReadFromBuffer(w.Bytes(), w.SizeOfArchive(), old));
  EXPECT_EQ(3, old.VertexCount());
  EXPECT_TRUE(old.m_S.empty());
  EXPECT_TRUE(old.m_TC.empty());
  EXPECT_TRUE(old.m_C.empty());
  EXPECT_FALSE(old.m_Ttag.IsSet());
}

// ---- brep ----

TEST(Brep, BoxFacesBoundingBoxAndOutwardNormals) {
  const ON_BoundingBox box(ON_3dPoint(-1, 0, 2), ON_3dPoint(3, 1, 5));
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(box));
  ASSERT_NE(nullptr, brep);
  ASSERT_TRUE(brep->IsValid());
  EXPECT_EQ(ON::brep_object, brep->ObjectType());
  ASSERT_EQ(6, brep->FaceCount());
  EXPECT_EQ(nullptr, brep->Face(6));
  const ON_BoundingBox bb = brep->BoundingBox();
  EXPECT_EQ(box.m_min, bb.m_min);
  EXPECT_EQ(box.m_max, bb.m_max);
  const ON_3dPoint centre = box.Center();
  for (int f = 0; f < 6; ++f) {
    const ON_NurbsSurface* srf = brep->Face(f);
    ASSERT_NE(nullptr, srf);
    // Taken as the middle of the face, which needs a domain of 0 to 1 in both directions. The
    // vector from the box centre is then along one axis, with length 2, 0.5 or 1.5.
    const ON_3dPoint mid = srf->PointAt(0.5, 0.5);
    const ON_3dVector n = srf->NormalAt(0.5, 0.5);
    // For a unit normal the product equals the length of out only when the two are parallel; the
    // sign is checked on its own just below.
    const ON_3dVector out = mid - centre;
    // Axis-aligned and pointing out of the box.
    EXPECT_NEAR(std::fabs(n * out), out.Length(), kMeshExact) << "face " << f;
    EXPECT_GT(n * out, 0.0) << "face " << f;
  }
  ON_3dPoint corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = box.Corner(i);
  // One unset corner has to make NewBox fail before it touches the six faces already there.
  corners[5] = ON_3dPoint::UnsetPoint;
  EXPECT_FALSE(brep->NewBox(corners));
  EXPECT_EQ(6, brep->FaceCount());
  EXPECT_EQ(nullptr, ON_Brep::CreateBox(ON_BoundingBox()));
}

TEST(Brep, RenderMeshCoversEveryFaceWithAGrid) {
  const ON_BoundingBox box(ON_3dPoint(-1, 0, 2), ON_3dPoint(3, 1, 5));
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(box));
  ASSERT_NE(nullptr, brep);
  for (int grid : {0, 1, 3}) {
    ON_MeshParameters mp;
    mp.m_grid_count = grid;
    ON_Mesh mesh;
    ASSERT_TRUE(brep->CreateRenderMesh(mesh, mp));
    // A grid count below 1 is treated as 1. Faces do not share vertices, so a count of 3 gives 6 *
    // 16 = 96 vertices and 6 * 9 = 54 quads.
    const int g = grid < 1 ? 1 : grid;
    EXPECT_EQ(6 * (g + 1) * (g + 1), mesh.VertexCount()) << grid;
    EXPECT_EQ(6 * g * g, mesh.FaceCount()) << grid;
    EXPECT_TRUE(mesh.IsValid());
    ASSERT_TRUE(mesh.HasVertexNormals());
    ASSERT_TRUE(mesh.HasTextureCoordinates());
    const ON_BoundingBox mb = mesh.BoundingBox();
    EXPECT_TRUE(PointWithin(mb.m_min, box.m_min, kMeshExact)) << "mesh box min #" << grid;
    EXPECT_TRUE(PointWithin(mb.m_max, box.m_max, kMeshExact)) << "mesh box max #" << grid;
    // Every quad's own winding agrees with the surface normals it carries.
    ASSERT_TRUE(mesh.ComputeFaceNormals());
    for (int f = 0; f < mesh.FaceCount(); ++f) {
      const ON_MeshFace& face = mesh.m_F[(size_t)f];
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(VectorWithin(mesh.m_N[(size_t)face.vi[k]], mesh.m_FN[(size_t)f], kMeshExact)) << "winding #" << f;
    }
    for (int i = 0; i < mesh.VertexCount(); ++i) {
      const ON_2dPoint& t = mesh.m_T[(size_t)i];
      EXPECT_TRUE(t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1) << i;
      // On the boundary: some coordinate sits on the box's min or max.
      const ON_3dPoint& p = mesh.m_V[(size_t)i];
      bool on_side = false;
      for (int c = 0; c < 3; ++c)
        on_side = on_side || std::fabs(p[c] - box.m_min[c]) <= kMeshExact || std::fabs(p[c] - box.m_max[c]) <= kMeshExact;
      // The side test above compares single coordinates and would accept a point far out on a box
      // plane. This one keeps the point within the box, give or take rounding, and the two
      // together put it on the surface.
      EXPECT_TRUE(box.IsPointIn(p) || box.ClosestPoint(p).DistanceTo(p) <= kMeshExact) << i;
      EXPECT_TRUE(on_side) << i;
    }
  }
}

TEST(Brep, TransformAndArchive) {
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))));
  ASSERT_NE(nullptr, brep);
  ASSERT_TRUE(brep->Transform(ON_Xform::TranslationTransformation(10, 0, -1)));
  const ON_BoundingBox bb = brep->BoundingBox();
  EXPECT_EQ(ON_3dPoint(10, 0, -1), bb.m_min);
  EXPECT_EQ(ON_3dPoint(11, 2, 2), bb.m_max);

  const std::vector<unsigned char> bytes = WriteToBuffer(*brep);
  ON_Brep back;
  ASSERT_TRUE(ReadFromBuffer(bytes, bytes.size(), back));
  ASSERT_EQ(6, back.FaceCount());
  for (int f = 0; f < 6; ++f) EXPECT_EQ(brep->Face(f)->m_cv, back.Face(f)->m_cv) << f;
  // Writing the copy again also covers stored data that the comparison of control points does not
  // look at.
  EXPECT_EQ(bytes, WriteToBuffer(back));
  for (size_t size = 0; size < bytes.size(); size += 7) {
    ON_Brep b;
    EXPECT_FALSE(ReadFromBuffer(bytes, size, b)) << "size " << size;
    EXPECT_EQ(0, b.FaceCount()) << "size " << size;
  }
}

// ---- point ----

TEST(PointObject, TransformBoxAndArchive) {
  ON_Point pt(1, 2, 3);
  EXPECT_EQ(ON::point_object, pt.ObjectType());
  ASSERT_TRUE(pt.Transform(ON_Xform::ScaleTransformation(ON_3dPoint(1, 1, 1), 2.0)));
  EXPECT_EQ(ON_3dPoint(1, 3, 5), pt.point);
  const ON_BoundingBox bb = pt.BoundingBox();
  EXPECT_EQ(pt.point, bb.m_min);
  EXPECT_EQ(pt.point, bb.m_max);
  // The box handed in holds the origin, and the last argument of GetBBox asks to grow it, so the
  // result spans (0, 0, 0) to (1, 3, 5) rather than the point alone.
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ASSERT_TRUE(pt.GetBBox(lo, hi, true));
  EXPECT_EQ(ON_3dPoint(0, 0, 0), ON_3dPoint(lo));
  EXPECT_EQ(ON_3dPoint(1, 3, 5), ON_3dPoint(hi));

  const std::vector<unsigned char> bytes = WriteToBuffer(pt);
  ON_Point back;
  ASSERT_TRUE(ReadFromBuffer(bytes, bytes.size(), back));
  EXPECT_EQ(pt.point, back.point);
  ON_Point short_read(7, 7, 7);
  EXPECT_FALSE(ReadFromBuffer(bytes, bytes.size() - 1, short_read));
  EXPECT_EQ(ON_3dPoint(7, 7, 7), short_read.point);
}

// ---- hostile bytes ----

namespace {
// Flips bits at every byte of a stored object: each read either fails or gives back the original bytes.
template <class T>
void ExpectCorruptionIsHarmless(const T& original, const char* what) {
  const std::vector<unsigned char> bytes = WriteToBuffer(original);
  for (size_t at = 0; at < bytes.size(); ++at)
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::vector<unsigned char> bad = bytes;
      // One byte is changed per attempt, in its lowest bit, its highest bit or all eight, always
      // starting from a fresh copy of the stored bytes.
      bad[at] ^= mask;
      T object;
      if (ReadFromBuffer(bad, bad.size(), object)) {
        EXPECT_EQ(bytes, WriteToBuffer(object)) << what << " byte " << at;
      }
    }
}
}  // namespace

TEST(GeometryArchive, FlippedBytesNeverYieldOtherGeometry) {
  ON_NurbsCurve circle;
  ASSERT_TRUE(circle.CreateCircle(ON_Plane::World_xy, 2.0));
  ExpectCorruptionIsHarmless(circle, "curve");
  ON_Mesh mesh = UnitBoxMesh();
  mesh.ComputeVertexNormals();
  ExpectCorruptionIsHarmless(mesh, "mesh");
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))));
  ExpectCorruptionIsHarmless(*brep, "brep");
  ExpectCorruptionIsHarmless(ON_Point(1, 2, 3), "point");
}

TEST(Brep, BoxEdgesAreItsTwelveSidesOnceEach) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3))));
  ASSERT_TRUE(box);
  const ON_Brep copy(*box);
  box->m_F.clear();  // the copy's edges come from its own faces
  EXPECT_EQ(box->m_E.Count(), 0);
  ASSERT_EQ(copy.m_E.Count(), 12);
  int along[3] = {0, 0, 0};
  for (int i = 0; i < 12; ++i) {
    const ON_BrepEdge edge = copy.m_E[i];
    const ON_3dVector d = edge.PointAtEnd() - edge.PointAtStart();
    // The shortest side is 1, so a difference above 0.5 marks the axis along which the edge runs.
    // Axis 0, 1 or 2 then has length axis + 1.
    const int axis = std::fabs(d.x) > 0.5 ? 0 : std::fabs(d.y) > 0.5 ? 1 : 2;
    EXPECT_NEAR(d.Length(), axis + 1.0, kMeshExact) << i;  // sides of 1, 2 and 3 along X, Y, Z
    ++along[axis];
  }
  EXPECT_EQ(along[0], 4);
  EXPECT_EQ(along[1], 4);
  EXPECT_EQ(along[2], 4);
  // One past the last edge: the list gives an edge with an invalid start point.
  EXPECT_FALSE(copy.m_E[12].PointAtStart().IsValid());
}

TEST(Brep, TightBoundingBoxOfATransformedCopyLeavesTheBrepAlone) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 1))));
  ASSERT_TRUE(box);
  // A quarter turn about z sends (x, y) to (-y, x), so the box from (0, 0) to (2, 1) comes to lie
  // from (-1, 0) to (0, 2).
  const ON_Xform turn = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  ON_BoundingBox bbox;
  ASSERT_TRUE(box->GetTightBoundingBox(bbox, false, &turn));
  EXPECT_TRUE(PointWithin(bbox.m_min, ON_3dPoint(-1, 0, 0), 1e-9)) << "min #" << 0;
  EXPECT_TRUE(PointWithin(bbox.m_max, ON_3dPoint(0, 2, 1), 1e-9)) << "max #" << 0;
  EXPECT_EQ(box->BoundingBox().m_max, ON_3dPoint(2, 1, 1));
  // Growing keeps what the box held; without grow it is replaced.
  ASSERT_TRUE(box->GetTightBoundingBox(bbox, true));
  EXPECT_TRUE(PointWithin(bbox.m_min, ON_3dPoint(-1, 0, 0), 1e-9)) << "grown min #" << 0;
  EXPECT_TRUE(PointWithin(bbox.m_max, ON_3dPoint(2, 2, 1), 1e-9)) << "grown max #" << 0;
  ASSERT_TRUE(box->GetTightBoundingBox(bbox));
  EXPECT_TRUE(PointWithin(bbox.m_min, ON_3dPoint(0, 0, 0), 1e-9)) << "own min #" << 0;
}

TEST(Brep, CreateMeshGivesEachFaceItsOwnMeshAndSurfacesABrepForm) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox({0, 0, 0}, {1, 2, 3})));
  ON_MeshParameters mp(2);
  ON_SimpleArray<ON_Mesh*> meshes;
  ASSERT_EQ(6, box->CreateMesh(mp, meshes));
  ASSERT_EQ(6, meshes.Count());
  ON_Mesh whole, appended;
  ASSERT_TRUE(box->CreateRenderMesh(whole, mp));
  for (int i = 0; i < meshes.Count(); ++i) {
    EXPECT_EQ(4, meshes[i]->FaceCount()) << i;
    // The meshes belong to the caller after CreateMesh, so each is joined on and then deleted.
    // Joining in list order must give the vertex order of the render mesh.
    appended.Append(*meshes[i]);
    delete meshes[i];
  }
  EXPECT_EQ(whole.m_V, appended.m_V) << "the faces' meshes are the render mesh's parts";

  // A surface's B-rep form is one face of it; an invalid surface has none.
  ON_Brep form;
  ASSERT_NE(nullptr, box->Face(2)->BrepForm(&form));
  EXPECT_EQ(1, form.FaceCount());
  EXPECT_EQ(box->Face(2)->BoundingBox().m_max, form.BoundingBox().m_max);
  // Without a target BrepForm returns a new brep for the caller to delete; the call above filled
  // the one it was given.
  std::unique_ptr<ON_Brep> owned(box->Face(0)->BrepForm());
  ASSERT_NE(nullptr, owned);
  EXPECT_TRUE(owned->IsValid());
  EXPECT_EQ(nullptr, ON_NurbsSurface().BrepForm());
  EXPECT_GT(ON_MeshParameters::QualityRenderMesh.m_grid_count, ON_MeshParameters::DefaultMesh.m_grid_count);
}
