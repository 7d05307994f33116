// Meshes as poly-mesh arrays, their content keys and their connected parts.
#include <regex>

#include "abc_bake_fixture.h"
#include "export/AbcMeshNodes.h"

using namespace abc_test;

namespace {

// Two triangles and a quad over six vertices.
ON_Mesh Mixed() {
  ON_Mesh mesh;
  // Integer division lays the vertices out as two rows of three: vertex 4 lands at (4 % 3, 4 / 3)
  // = (1, 1). The faces wind counter-clockwise in the z = 0 plane, so their computed normals point
  // along +z.
  for (int i = 0; i < 6; ++i) mesh.SetVertex(i, ON_3dPoint(i % 3, i / 3, 0));
  mesh.SetTriangle(0, 0, 1, 3);
  mesh.SetTriangle(1, 1, 4, 3);
  mesh.SetQuad(2, 1, 2, 5, 4);
  return mesh;
}

}  // namespace

TEST(AbcMeshConversion, FacesKeepTheirOrderAndWindingWithNormalsPerCorner) {
  AlembicMeshBuffers out;
  ASSERT_TRUE(ConvertMeshToBuffers(Mixed(), AbcWriterOptions(), out));
  // 3 + 3 + 4 corners make the ten entries expected in faceIndices and in normals, although the
  // mesh has six vertices.
  EXPECT_EQ(out.faceCounts, (std::vector<std::int32_t>{3, 3, 4}));
  EXPECT_EQ(out.faceIndices, (std::vector<std::int32_t>{0, 1, 3, 1, 4, 3, 1, 2, 5, 4}));
  ASSERT_EQ(out.normals.size(), 10u);  // computed vertex normals, one per corner
  for (const Imath::V3f& n : out.normals) EXPECT_NEAR(n.z, 1.0f, 1e-6f);
  EXPECT_FALSE(out.hasUVs);
}

TEST(AbcMeshConversion, BadFacesAreDroppedAndEmptyMeshesRefused) {
  struct Row {
    const char* what;
    ON_Mesh mesh;
    bool ok;
    const wchar_t* message;
  };
  ON_Mesh outOfRange = Mixed();
  // Index 99 lies past the six vertices, so the second triangle goes and the others keep their
  // order: counts {3, 4}, seven corners.
  outOfRange.m_F[1].vi[1] = 99;
  ON_Mesh allBad = Triangle();
  allBad.m_F[0].vi[1] = allBad.m_F[0].vi[0];  // degenerate
  // One refusal is for a mesh with nothing in it, the other for a mesh that loses its last face on
  // the way. The latter prints counts taken afterwards: the triangle came in with three vertices
  // yet shows verts=0.
  const Row rows[] = {
      {"out of range", outOfRange, true, L""},
      {"all degenerate", allBad, false, L"[ABC Export] Mesh became empty after processing (verts=0 faces=0).\n"},
      {"empty", ON_Mesh(), false, L"[ABC Export] Mesh has insufficient topology (verts=0 faces=0).\n"},
  };
  for (const Row& row : rows) {
    // A fresh capture drops what earlier rows printed, so the message can be compared whole; the
    // empty one means that a dropped face goes unreported.
    PrintCapture capture;
    AlembicMeshBuffers out;
    EXPECT_EQ(ConvertMeshToBuffers(row.mesh, AbcWriterOptions(), out), row.ok) << row.what;
    EXPECT_EQ(capture.Text(), row.message) << row.what;
    if (row.ok) {
      EXPECT_EQ(out.faceCounts, (std::vector<std::int32_t>{3, 4})) << row.what;
      EXPECT_EQ(out.normals.size(), out.faceIndices.size()) << row.what;
    }
  }
}

TEST(AbcMeshConversion, TextureCoordinatesComeFromSurfaceParametersClampedToTheDomain) {
  ON_Mesh mesh = Triangle();
  mesh.m_S = {ON_2dPoint(0, 0), ON_2dPoint(4, 2), ON_2dPoint(-3, 1)};
  mesh.m_srf_domain[0].Set(0, 2);
  mesh.m_srf_domain[1].Set(0, 2);
  AlembicMeshBuffers out;
  ASSERT_TRUE(ConvertMeshToBuffers(mesh, AbcWriterOptions(), out));
  ASSERT_TRUE(out.hasUVs);
  ASSERT_EQ(out.uvs.size(), 3u);
  EXPECT_EQ(out.uvs[1], Imath::V2f(2.0f, 1.0f));  // made by the mapping, one per vertex, as they are
  // The conversion keeps 4 / 2 = 2 as it is, while this helper clamps to 0..1: 4 becomes 1, -3
  // becomes 0, and NaN becomes 0.
  EXPECT_EQ(NormalizedSurfaceParameter(mesh.m_srf_domain[0], 4.0), 1.0f);
  EXPECT_EQ(NormalizedSurfaceParameter(mesh.m_srf_domain[0], -3.0), 0.0f);
  EXPECT_EQ(NormalizedSurfaceParameter(mesh.m_srf_domain[0], std::nan("")), 0.0f);
  ON_Mesh noDomain = Triangle();
  noDomain.m_S = mesh.m_S;
  // `out` still holds the earlier result, so the conversion has to reset hasUVs itself.
  ASSERT_TRUE(ConvertMeshToBuffers(noDomain, AbcWriterOptions(), out));
  EXPECT_FALSE(out.hasUVs);
}

TEST(AbcMeshConversion, ZeroNormalsAreReportedAndStillWritten) {
  ON_Mesh mesh = Triangle();
  for (int i = 0; i < 3; ++i) mesh.SetVertexNormal(i, i == 0 ? ON_3dVector::ZeroVector : ON_3dVector::ZAxis);
  PrintCapture capture;
  AlembicMeshBuffers out;
  ASSERT_TRUE(ConvertMeshToBuffers(mesh, AbcWriterOptions(), out));
  EXPECT_NE(capture.Text().find(L"[ABC Export] Warning: 1 zero-length normals found.\n"), std::wstring::npos);
}

TEST(AbcMeshContentHash, KeysFollowTheContentAndAreShortHex) {
  const AbcWriterOptions options;
  ON_Mesh a = Box(), b = Box();
  EXPECT_EQ(MeshContentHash(options, a), MeshContentHash(options, b));
  // The vertex moves from x = -0.5 to -0.25, both exact as floats, so the change survives the
  // narrowing to float before hashing.
  b.m_V[3].x += 0.25;
  EXPECT_NE(MeshContentHash(options, a), MeshContentHash(options, b));
  EXPECT_TRUE(std::regex_match(MeshContentHash(options, a), std::regex("[1-9a-f][0-9a-f]{0,15}")));
}

TEST(AbcMeshContentHash, OneDenseMeshHashesInOnePass) {
  // 64-bit FNV-1a over the bytes as the writer takes them: V and F, the two
  // switches, then each vertex as three floats, each face as four ints, the
  // normal mode and the texture mode.
  ON_Mesh mesh = Triangle();
  std::uint64_t h = 1469598103934665603ULL;
  // Xor comes before multiply, and the product wraps modulo 2^64. The result depends on the order
  // of the calls below as much as on their bytes.
  auto add = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ULL;
  };
  const std::int32_t counts[2] = {3, 1};
  add(counts, 8);
  const unsigned char flags[2] = {1, 1};
  add(flags, 2);
  for (const ON_3dPoint& p : mesh.m_V) {
    const float f[3] = {float(p.x), float(p.y), float(p.z)};
    add(f, 12);
  }
  // A triangle repeats its third index in the fourth slot, so these 16 bytes are 0, 1, 2, 2.
  add(mesh.m_F[0].vi, 16);
  const std::int32_t noMode = 0;
  add(&noMode, 4);
  add(&noMode, 4);
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(h));
  EXPECT_EQ(MeshContentHash(AbcWriterOptions(), mesh), text);
}

TEST(AbcMeshNodes, ConnectedPartsBecomeMeshesOfTheirOwn) {
  ON_Mesh mesh = Triangle(0);
  // The first triangle cuts through the box in space but shares no vertex index with it, so they
  // stay separate parts.
  mesh.Append(Box());
  mesh.Append(Triangle(9));
  std::vector<ON_Mesh> pieces;
  ASSERT_TRUE(SplitConnectedComponents(mesh, pieces));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].VertexCount(), 3);
  EXPECT_EQ(pieces[1].FaceCount(), 6);
  EXPECT_EQ(pieces[1].VertexCount(), 8);
  EXPECT_EQ(pieces[2].m_V[0].x, 9.0);
  EXPECT_FALSE(SplitConnectedComponents(ON_Mesh(), pieces));
}

TEST(AbcMeshNodes, VertexColoursFollowTheirVerticesIntoTheParts) {
  ON_Mesh mesh;
  for (int i = 0; i < 6; ++i) {
    mesh.SetVertex(i, ON_3dPoint(i, i % 2, 0));
    // A different colour for each vertex makes a mix-up visible in the comparison.
    mesh.m_C.emplace_back(40 * i, 0, 255 - i);
  }
  mesh.SetTriangle(0, 3, 1, 5);  // the parts number their vertices in the order the faces use them
  mesh.SetTriangle(1, 0, 2, 4);
  std::vector<ON_Mesh> pieces;
  ASSERT_TRUE(SplitConnectedComponents(mesh, pieces));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].m_C, (std::vector<ON_Color>{mesh.m_C[3], mesh.m_C[1], mesh.m_C[5]}));
  EXPECT_EQ(pieces[1].m_C, (std::vector<ON_Color>{mesh.m_C[0], mesh.m_C[2], mesh.m_C[4]}));

  mesh.m_C.pop_back();  // not one per vertex: nothing to carry
  // The vector still holds the coloured parts of the first split, so this also shows that they are
  // replaced.
  ASSERT_TRUE(SplitConnectedComponents(mesh, pieces));
  for (const ON_Mesh& piece : pieces) EXPECT_TRUE(piece.m_C.empty());
}
