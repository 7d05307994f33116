#pragma once
// Meshes of simple solids for the collision-shape tests, benchmarks and fuzz
// seeds: quad grids over a sphere, a torus, a box's faces and a thick cup.
#include <cmath>

#include "opennurbs.h"

namespace shapemesh {

// A grid of (rows + 1) x columns vertices wrapping in the second direction;
// at(i, j) gives vertex (i, j), i in 0..rows, j in 0..columns-1.
template <class At>
ON_Mesh WrappedGrid(int rows, int columns, bool wrapRows, At at) {
  ON_Mesh mesh;
  const int rowCount = wrapRows ? rows : rows + 1;
  for (int i = 0; i < rowCount; ++i)
    for (int j = 0; j < columns; ++j) mesh.SetVertex(mesh.VertexCount(), at(i, j));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const int i1 = wrapRows ? (i + 1) % rows : i + 1, j1 = (j + 1) % columns;
      mesh.SetQuad(mesh.FaceCount(), i * columns + j, i * columns + j1, i1 * columns + j1, i1 * columns + j);
    }
  return mesh;
}

inline ON_Mesh Sphere(const ON_3dPoint& c, double r, int rings, int segments) {
  return WrappedGrid(rings, segments, false, [&](int i, int j) {
    const double phi = ON_PI * i / rings, theta = 2 * ON_PI * j / segments;
    return c + ON_3dVector(r * std::sin(phi) * std::cos(theta), r * std::sin(phi) * std::sin(theta), r * std::cos(phi));
  });
}

// A torus about the Z axis through c: centre-circle radius R, tube radius r.
inline ON_Mesh Torus(const ON_3dPoint& c, double R, double r, int around, int tube) {
  return WrappedGrid(around, tube, true, [&](int i, int j) {
    const double u = 2 * ON_PI * i / around, v = 2 * ON_PI * j / tube;
    const double d = R + r * std::cos(v);
    return c + ON_3dVector(d * std::cos(u), d * std::sin(u), r * std::sin(v));
  });
}

// The six faces of a box, each a grid of cells x cells quads.
inline ON_Mesh Box(const ON_3dPoint& mn, const ON_3dPoint& mx, int cells) {
  ON_Mesh mesh;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      ON_Mesh face = WrappedGrid(cells, cells + 1, false, [&](int i, int j) {
        ON_3dPoint p;
        p[axis] = side ? mx[axis] : mn[axis];
        p[a] = mn[a] + (mx[a] - mn[a]) * i / cells;
        p[b] = mn[b] + (mx[b] - mn[b]) * j / cells;
        return p;
      });
      face.m_F.resize((size_t)(cells * cells));  // the last column does not wrap
      for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
          face.m_F[(size_t)(i * cells + j)] = ON_MeshFace{{i * (cells + 1) + j, i * (cells + 1) + j + 1,
                                                           (i + 1) * (cells + 1) + j + 1, (i + 1) * (cells + 1) + j}};
      mesh.Append(face);
    }
  return mesh;
}

// A thick open cup (a hemispherical shell, opening up): strongly concave.
inline ON_Mesh Cup(const ON_3dPoint& c, double outer, double inner, int rings, int segments) {
  ON_Mesh mesh;
  for (double r : {outer, inner})
    mesh.Append(WrappedGrid(rings, segments, false, [&](int i, int j) {
      const double phi = 0.5 * ON_PI + 0.5 * ON_PI * i / rings, theta = 2 * ON_PI * j / segments;
      return c + ON_3dVector(r * std::sin(phi) * std::cos(theta), r * std::sin(phi) * std::sin(theta), r * std::cos(phi));
    }));
  return mesh;
}

}  // namespace shapemesh
