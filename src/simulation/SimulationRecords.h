#pragma once
// The parameter blocks of gravity and relax clips and the collision shape of
// the rigid-body simulation: plain copyable values that the bakes, their
// commands and pages and the shell's diagnostics share.
#include <vector>

#include "on_point.h"

// One gravity-simulation clip.
struct GravitySimParams {
  double gravity = 9.81;  // m/s^2
  double friction = 1.0;
  double restitution = 0.1;
  double linearVelocity[3] = {0, 0, 0};  // m/s at the start
  double angularVelocity[3] = {0, 0, 0};
  double gravityScale = 1.0;  // 0: collides only, is not pulled down
  double linearDamping = 0.6;
  double angularDamping = 0.9;
  double startAngleDegrees = 1.5;  // turn of the starting orientation
  double groundZ = 0.0;            // height of the ground plane
  double duration = 2.0;           // seconds
  int substeps = 12;
  double halfExtents[3] = {0, 0, 0};
};

// One relax-mesh clip.
struct RelaxParams {
  int iterations = 25;
  double strength = 0.45;
  bool pinBoundary = true;  // boundary vertices stay fixed
  double duration = 1.0;    // seconds
};

// A face plane of a convex hull: normal . p + offset = 0, normal of unit
// length pointing out of the hull.
struct ShapePlane {
  ON_3dVector normal = ON_3dVector(0, 0, 0);
  double offset = 0.0;
};

// What a collision shape is; the values are stored as they are.
enum class CollisionShapeKind : int { Convex = 0, Sphere = 1 };

// One collision shape of a body, relative to the body's reference point (a
// point p of the object is stored as p - reference point).
struct CollisionShape {
  CollisionShapeKind kind = CollisionShapeKind::Convex;
  std::vector<ON_3dPoint> points;           // a convex piece's vertices
  std::vector<ShapePlane> planes;           // a convex piece's bounding half-spaces, pushed outward by the margin
  ON_3dPoint center = ON_3dPoint(0, 0, 0);  // sphere centre, or the centre of the piece's box
  double radius = 0.0;                      // sphere radius, or half the piece's box diagonal plus the margin
  // A sphere with a valid centre and a positive radius, or a convex piece
  // with points and at least four planes; invalid shapes are skipped.
  bool valid = false;
};
