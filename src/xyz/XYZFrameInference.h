#pragma once
// A frame inferred from an object's geometry alone: base point at the box
// centre, Z along the direction in which the object is longest (cylinder
// axis, planar faces, or the principal axes of its vertices), X along the
// next, extents of 15 % of the box diagonal on every axis. Every step is
// usable alone; none touches the document.
#include <vector>

#include "rhinoSdk.h"

namespace xyz {

struct InferredFrame {
  ON_3dPoint point;
  ON_3dVector x, y, z;
  ON_3dVector extents = ON_3dVector(0, 0, 0);
};

// False without geometry, without a valid box, or when no frame can be
// completed from the found Z.
bool InferObjectFrame(const CRhinoObject& object, InferredFrame& out);

// The axis of the longest cylindrical surface or face (ties: larger radius),
// measured along the geometry's box; an extrusion is measured as its B-rep form.
bool FindCylinderAxis(const ON_Geometry& geometry, ON_3dVector& axis);
// Z along the planar-face normal with the largest spread of the B-rep's
// vertices (ties: nearest world Z), X along the next such normal nearly
// perpendicular to it; false for fewer than two distinct normals.
bool InferFrameFromPlanarFaces(const ON_Brep& brep, ON_3dVector& z, ON_3dVector& xHint);
// Z along the direction of greatest spread of the sampled points, X along
// the second; false for fewer than three points, points without spread or
// a failed solve.
bool InferFrameByPrincipalAxes(const ON_Geometry& geometry, ON_3dVector& z, ON_3dVector& xHint);
// Every k-th vertex of a mesh, B-rep or SubD (k = max(1, n / budget)), else
// the eight corners of the geometry's box.
bool SampleGeometryPoints(const ON_Geometry& geometry, int budget, std::vector<ON_3dPoint>& points);
// Jacobi rotations (at most 32) on a symmetric matrix; eigenvector i is
// column i of vectors. False when an eigenvalue is not finite.
bool SymmetricEigen3(const double a[3][3], double values[3], double vectors[3][3]);
// The normal of a planar surface, or of a B-rep's first planar face.
bool FindPlanarNormal(const ON_Geometry& geometry, ON_3dVector& normal);
// Flips v to point along the first reference it is not perpendicular to.
void OrientByReferenceAxes(ON_3dVector& v, const ON_3dVector& r1, const ON_3dVector& r2, const ON_3dVector& r3);
// Appends the B-rep's vertex points (its vertex table), in order.
void BrepVertexPoints(const ON_Brep& brep, std::vector<ON_3dPoint>& points);

}  // namespace xyz
