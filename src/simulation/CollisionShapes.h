#pragma once
// Collision shapes: an object turned into a short list of spheres or convex
// pieces that a simulation tests cheaply, relative to a reference point the
// caller chooses. The object is meshed, its vertices sampled down to a
// bounded set of support points (extreme points first), and the first of
// four approximations that fits is kept: one sphere (round objects), a ring
// of spheres (tori), one convex hull (nearly convex or small samples), or a
// convex decomposition by median splits into at most 8, 12 or 16 pieces.
// The only random choices come from a generator seeded from the object id,
// so one object always gives the same shapes. Nothing is cached or printed;
// UI thread only.
#include <cstdint>
#include <vector>

#include "simulation/SimulationRecords.h"
#include "opennurbs.h"

class CRhinoObject;

// One cluster of the convex decomposition: indices into the support points
// and the box of the valid points they name.
struct PointCluster {
  std::vector<int> indices;
  ON_BoundingBox bounds = ON_BoundingBox::EmptyBoundingBox;
};

// ---- entry points ----

// Clears shapes, then fills it with the shapes of the active document's
// object, relative to referencePoint. margin (a negative or non-finite one
// counts as 0) grows the shapes outward and sets the sampling's weld
// tolerance. False with an empty list when there is no document, the object
// is missing or deleted, no mesh can be had, or no approximation fits.
bool BuildCollisionShapes(const ON_UUID& objectId, const ON_3dPoint& referencePoint, double margin,
                          std::vector<CollisionShape>& shapes);

// What BuildCollisionShapes does once it has the object's mesh: the same
// promises, for any mesh (vertices that are not finite are skipped).
bool BuildCollisionShapesFromMesh(const ON_Mesh& mesh, const ON_UUID& objectId, const ON_3dPoint& referencePoint,
                                  double margin, std::vector<CollisionShape>& shapes);

// One mesh for an object: a block instance from its exploded pieces (nested
// blocks too, each piece placed by its transform), else the object's
// analysis meshes, else its render meshes, else its own mesh geometry. True
// when the mesh has at least one vertex and one face.
bool GetObjectCollisionMesh(const CRhinoObject& object, ON_Mesh& mesh);

// ---- sampling ----

// A welded subset of at most max(4, targetCount) points (at least 4 when the
// input allows): the extreme points along the support directions first,
// then a strided sample whose start depends on the object id.
std::vector<ON_3dPoint> SelectSupportPoints(const std::vector<ON_3dPoint>& points, int targetCount,
                                            const ON_UUID& objectId, double weldTolerance);
// 26 fixed unit directions (axes, edge and corner diagonals), then 24 drawn
// from the object's generator.
std::vector<ON_3dVector> BuildSupportDirections(const ON_UUID& objectId);
inline constexpr int kSupportDirectionCount = 50;
// Appends p unless it is not valid or a listed point lies within tolerance
// (a tolerance that is not finite and above 0 welds nothing).
void AddDistinctPoint(std::vector<ON_3dPoint>& points, const ON_3dPoint& p, double tolerance);

// ---- fits ----

// Each clears shapes, then fills it and returns true, or returns false.
// The sphere is centred on the reference point (the origin of the shape
// frame): a round object is recognised only when that point is near its centre.
bool FitSphereShape(const std::vector<ON_3dPoint>& allPoints, const std::vector<ON_3dPoint>& supportPoints,
                    double margin, std::vector<CollisionShape>& shapes);
// 24 to 128 equal spheres on the fitted centre circle of a torus.
bool FitRingOfSpheres(const std::vector<ON_3dPoint>& allPoints, const std::vector<ON_3dPoint>& supportPoints,
                      double margin, std::vector<CollisionShape>& shapes);
// Resets shape, then builds one convex piece: the hull's planes turned to
// enclose the points, then the six box planes, all moved out by the margin.
// Returns shape.valid.
bool BuildConvexHullShape(const std::vector<ON_3dPoint>& points, double margin, CollisionShape& shape);
// The share, in [0, 1], of the valid points within tolerance of the surface
// of a convex shape: near 1 for a convex object, low for a concave one.
double HullSurfaceFraction(const std::vector<ON_3dPoint>& points, const CollisionShape& shape, double tolerance);
// Turns and moves the planes so that interiorPoint and every point lie
// inside; the largest move.
double OrientAndEnclosePlanes(std::vector<ShapePlane>& planes, const std::vector<ON_3dPoint>& points,
                              const ON_3dPoint& interiorPoint);
// The six planes of a valid box in the order +X, -X, +Y, -Y, +Z, -Z; false
// and an empty list for an invalid box.
bool BoxPlanes(const ON_BoundingBox& box, std::vector<ShapePlane>& planes);
// The box of the valid points the indices name (indices out of range are
// skipped); an empty (invalid) box when none is named.
ON_BoundingBox ClusterBounds(const std::vector<ON_3dPoint>& points, const std::vector<int>& indices);

// ---- small helpers ----

// The q-quantile of an ascending list by linear interpolation; 0 for an
// empty list or a q that is not finite or below 0.
double SortedQuantile(const std::vector<double>& sortedValues, double q);
// A sphere shape; valid when the centre is valid and the radius (negative
// or not-a-number counts as 0) is finite and above 0.
CollisionShape MakeSphereShape(const ON_3dPoint& center, double radius);
// FNV-1a over the 16 bytes of the id as they lie in memory (little-endian fields).
std::uint32_t ObjectIdHash(const ON_UUID& objectId);
