/*
 * Computes poses that close rivets and rails, and measures how far a given pair of poses is from
 * closing them. A rivet brings a pin given in the follower's coordinates to the anchor's origin; a
 * rail brings a point onto the line along the anchor's Z. One rivet also fixes the pin axis, while
 * several are fitted by their points: two through a pair of frames, three or more by least
 * squares, with the widest pair as fallback. The functions keep no state between calls. They
 * report failure by returning false, and the result written then is not meant for use.
 */
#include "constraints/RivetSolvers.h"

#include <algorithm>
#include <cmath>

#include "constraints/ConstraintPoses.h"

namespace KinematicConstraints {

namespace {

const ON_3dPoint kSolverOrigin(0, 0, 0);
const ON_3dVector kSolverWorldX(1, 0, 0), kSolverWorldY(0, 1, 0), kSolverWorldZ(0, 0, 1);

// The fallback is returned as it stands, so callers must pass a unit vector.
ON_3dVector UnitOrFallback(const ON_3dVector& v, const ON_3dVector& fallback) {
  ON_3dVector unit;
  return UnitOf(v, unit) ? unit : fallback;
}

// Rounding can make the product of two unit vectors 1.0000000000000002, for which acos gives NaN.
// A NaN input comes out as -1, because fmax prefers the number.
double ClampUnit(double c) { return std::fmin(1.0, std::fmax(-1.0, c)); }

// R applied to a direction, as the difference of two transformed points.
ON_3dVector TurnedDirection(const ON_Xform& r, const ON_3dVector& v) {
  return r * (kSolverOrigin + v) - r * kSolverOrigin;
}

ON_Xform RotationAbout(double angle, const ON_3dVector& axis, const ON_3dPoint& centre) {
  ON_Xform r;
  r.Rotation(angle, axis, centre);
  return r;
}

// The signed angle from a to b about the unit axis; false when either has
// no direction off the axis.
bool SignedTurn(ON_3dVector a, ON_3dVector b, const ON_3dVector& axis, double& angle) {
  angle = 0.0;
  const double la = a.Length(), lb = b.Length();
  if (!std::isfinite(la) || !std::isfinite(lb) || la <= kConstraintZeroTolerance || lb <= kConstraintZeroTolerance)
    return false;
  a = a / la;
  b = b / lb;
  // The cross product along the axis is the sine and the dot product the cosine, so the full
  // circle is told apart: about Z, from X to Y gives +pi/2 and from Y to X gives -pi/2. Inputs
  // should already be projected off the axis.
  angle = std::atan2(ON_CrossProduct(a, b) * axis, ClampUnit(a * b));
  return true;
}

// The pose of three orthonormal axes and an origin from the rotation rows.
ON_Xform PoseFromRows(const double r[3][3], const ON_3dVector& t) {
  // The array is indexed row first, while the frame wants its axes, which are the columns; hence
  // r[0][0], r[1][0], r[2][0] for X.
  return FrameXform(ON_3dPoint(t.x, t.y, t.z), ON_3dVector(r[0][0], r[1][0], r[2][0]),
                    ON_3dVector(r[0][1], r[1][1], r[2][1]), ON_3dVector(r[0][2], r[1][2], r[2][2]));
}

// The local pin and axis are in the follower's coordinates. Their targets, worldPin and zA, come
// from the anchor's pose.
struct MultiRivetEntry {
  const RivetConstraint* rivet = nullptr;
  ON_Xform anchorPose;
  ON_3dPoint localPin, worldPin;
  ON_3dVector axisL, zA;
};

// The pair i < j that keeps the larger of the two smaller spans (local, world).
double WidestPinPair(const std::vector<ON_3dPoint>& local, const std::vector<ON_3dPoint>& world, size_t& bestI,
                     size_t& bestJ) {
  double best = -1.0;
  bestI = 0, bestJ = 1;
  for (size_t i = 0; i < local.size(); ++i)
    for (size_t j = i + 1; j < local.size(); ++j) {
      // Taking the smaller span rejects a pair that is wide in one list but nearly coincident in
      // the other: spans 10 and 0.001 score 0.001 and lose to spans 4 and 3, which score 3. Both
      // lists must have the same length.
      const double span = std::min(local[i].DistanceTo(local[j]), world[i].DistanceTo(world[j]));
      if (span > best) best = span, bestI = i, bestJ = j;
    }
  return best;
}

}  // namespace

bool FrameFromDirectionAndHint(const ON_3dVector& primary, const ON_3dVector& hint, ON_3dVector& x, ON_3dVector& y,
                               ON_3dVector& z) {
  // The primary direction is kept exactly as X and the hint decides only the turn about it. A
  // primary without direction leaves no frame to build.
  if (!UnitOf(primary, x)) return false;
  bool haveY = false;
  // A hint parallel to X leaves nothing after its X part is removed, so world axes follow as
  // substitutes. For primary (0,2,0) and hint (0,1,0), world Y fails too and world Z becomes y,
  // with z = (1,0,0).
  for (const ON_3dVector& h : {hint, kSolverWorldY, kSolverWorldZ, kSolverWorldX})
    if (UnitOf(h - (h * x) * x, y)) {
      haveY = true;
      break;
    }
  if (!haveY || !UnitOf(ON_CrossProduct(x, y), z)) return false;
  // Y is rebuilt from the other two, which removes what rounding left of a skew.
  return UnitOf(ON_CrossProduct(z, x), y);
}

// Tells whether the points leave the turn about a common line undetermined. Two points or fewer
// lie on a line by nature.
bool AreNearlyCollinear(const std::vector<ON_3dPoint>& points) {
  if (points.size() <= 2) return true;
  double best = -1.0;
  size_t bi = 0, bj = 1;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j) {
      const double d = points[i].DistanceTo(points[j]);
      if (d > best) best = d, bi = i, bj = j;
    }
  // A NaN spread compares false everywhere: such points give no plane.
  if (!(best > kConstraintZeroTolerance)) return true;
  // The farthest pair gives the steadiest line direction; a short pair would magnify small errors
  // in the other points.
  const ON_3dVector d = points[bj] - points[bi];
  const double length = d.Length();
  if (!(length > kConstraintZeroTolerance)) return true;
  double deviation = 0.0;
  for (const ON_3dPoint& p : points)
    deviation = std::max(deviation, ON_CrossProduct(p - points[bi], d).Length() / length);
  // The limit grows with the spread: points 100 apart may stray 1e-4 from the line, while below a
  // spread of 0.001 the floor of 1e-9 applies.
  return deviation <= std::max(1e-9, 1e-6 * best);
}

// Puts the pin on the anchor's origin and its axis along the anchor's Z, and keeps the follower's
// turn about that axis. It tilts the axis first, then turns about it, then places the origin.
bool SolveSingleRivet(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RivetConstraint& rivet,
                      ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(anchorPose) || !IsUsablePose(followerPose)) return false;
  ON_3dVector zA = UnitOrFallback(PoseAxisZ(anchorPose), kSolverWorldZ);
  const ON_3dVector axisL = UnitOrFallback(rivet.pinAxis, kSolverWorldZ);
  // The anchor's Z is taken in the sense that agrees with the stored axis. MeasureRivetError makes
  // the same test; if one changed alone, a solved rivet could measure an error of pi. It also
  // rules out exactly opposite vectors in the rotation below.
  if (axisL * zA < 0) zA = -zA;
  const ON_3dPoint pin = rivet.pinPoint;
  const ON_3dPoint ref = rivet.refPoint.IsValid() ? rivet.refPoint : pin + AnyPerpendicular(axisL);
  const ON_3dVector refDirL = UnitOrFallback(ProjectOffAxis(ref - pin, axisL), AnyPerpendicular(axisL));
  const ON_3dPoint pinW = followerPose * pin, refW = followerPose * ref;
  ON_3dVector refDirW;
  // The reference direction vanishes when it lies along the anchor's axis. The follower's X and
  // then its Y stand in, so the turn still comes from the present pose where it can.
  if (!UnitOf(ProjectOffAxis(refW - pinW, zA), refDirW) &&
      !UnitOf(ProjectOffAxis(PoseAxisX(followerPose), zA), refDirW) &&
      !UnitOf(ProjectOffAxis(PoseAxisY(followerPose), zA), refDirW))
    refDirW = AnyPerpendicular(zA);

  ON_Xform r1 = ON_Xform::IdentityTransformation;
  // Below this bound the two axes differ by more than about 1.4e-6 radians. Closer ones are left
  // alone, since nearly equal vectors define no reliable rotation axis.
  if (ClampUnit(axisL * zA) < 0.999999999999) r1.Rotation(axisL, zA, kSolverOrigin);
  const ON_3dVector c1 = UnitOrFallback(ProjectOffAxis(TurnedDirection(r1, refDirL), zA), AnyPerpendicular(zA));
  // After the tilt, this is the remaining angle about the axis from where the reference direction
  // landed to where the follower had it.
  const double theta = std::atan2(ON_CrossProduct(c1, refDirW) * zA, ClampUnit(c1 * refDirW));
  ON_Xform r2 = ON_Xform::IdentityTransformation;
  if (std::isfinite(theta) && std::fabs(theta) > 1e-12) r2 = RotationAbout(theta, zA, kSolverOrigin);
  // The tilt r1 acts first. In the other order the turn would be made about an axis the pin has
  // not reached yet.
  const ON_Xform r = r2 * r1;

  // The axes are read back from the rotation and made orthonormal again, so rounding does not
  // build up over the many iterations that feed one result into the next.
  const ON_3dVector x = UnitOrFallback(TurnedDirection(r, kSolverWorldX), kSolverWorldX);
  const ON_3dVector yRaw = TurnedDirection(r, kSolverWorldY);
  ON_3dVector y = UnitOrFallback(yRaw - (yRaw * x) * x, kSolverWorldY);
  ON_3dVector z;
  if (!UnitOf(ON_CrossProduct(x, y), z)) z = UnitOrFallback(zA, kSolverWorldZ);
  y = UnitOrFallback(ON_CrossProduct(z, x), kSolverWorldY);

  const ON_3dPoint anchorOrigin = PoseOrigin(anchorPose);
  // Solves origin + turned pin = anchor origin. With unturned axes, a pin at (2,0,0) and an anchor
  // at (10,0,0), the follower's origin goes to (8,0,0).
  const ON_3dPoint o = anchorOrigin - (x * pin.x + y * pin.y + z * pin.z);
  result = FrameXform(o, x, y, z);

  // The turn the reference point had about the axis, measured once more on
  // the placed pose, corrects what the two rotations left.
  double phi = 0.0;
  // The correction turns about a line through the anchor's origin, where the pin already sits, so
  // neither the pin nor its axis is disturbed.
  if (SignedTurn(ProjectOffAxis(result * ref - anchorOrigin, zA), ProjectOffAxis(refW - pinW, zA), zA, phi) &&
      std::isfinite(phi) && std::fabs(phi) > 1e-12)
    result = RotationAbout(phi, zA, anchorOrigin) * result;
  return result.IsValid();
}

// Lays the line through the local pins on the line through the world pins, and lets the hints
// settle the turn about it. Fails when either pair coincides.
bool SolveTwoPinFit(const ON_3dPoint& localPin0, const ON_3dPoint& localPin1, const ON_3dVector& localHint,
                    const ON_3dPoint& worldPin0, const ON_3dPoint& worldPin1, const ON_3dVector& worldHint,
                    ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  ON_3dVector e[3], f[3];
  if (!FrameFromDirectionAndHint(localPin1 - localPin0, localHint, e[0], e[1], e[2]) ||
      !FrameFromDirectionAndHint(worldPin1 - worldPin0, worldHint, f[0], f[1], f[2]))
    return false;
  // Each product carries one local axis to its world counterpart, so the sum is the rotation that
  // takes frame e to frame f.
  double r[3][3];
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      r[row][column] = f[0][row] * e[0][column] + f[1][row] * e[1][column] + f[2][row] * e[2][column];
  const ON_Xform rotation = PoseFromRows(r, ON_3dVector(0, 0, 0));
  // Averaging the two translations shares a difference in span: local pins 10 apart and world pins
  // 12 apart leave each pin 1 short, rather than one exact and the other 2 off.
  const ON_3dVector t = ((worldPin0 - rotation * localPin0) + (worldPin1 - rotation * localPin1)) * 0.5;
  result = PoseFromRows(r, t);
  return result.IsValid();
}

// Jacobi's method for a symmetric matrix: it rotates away one off-diagonal entry after another.
// Eigenvalue i belongs to column i of vectors, and the values come out unsorted.
bool SymmetricEigen4(const double matrix[4][4], double values[4], double vectors[4][4]) {
  double a[4][4];
  double scale = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = matrix[i][j];
      vectors[i][j] = i == j ? 1.0 : 0.0;
      if (!std::isfinite(a[i][j])) return false;
      // The sum of squares makes the stopping test below relative, so large and small matrices are
      // solved to the same precision.
      scale += a[i][j] * a[i][j];
    }
  // Each cyclic sweep at least squares the off-diagonal mass once the
  // rotations are small; a few sweeps reach the rounding floor.
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    if (off <= 1e-36 * scale || off == 0.0) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        const double apq = a[p][q];
        if (apq == 0.0) continue;
        // Gives the smaller of the two angles that clear the entry, at most 45 degrees, which
        // keeps the sweeps converging. For diagonal entries 2 and 2 with 1 between them, theta is
        // 0 and t is 1, and the diagonal becomes 1 and 3.
        const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {
          if (k == p || k == q) continue;
          // Both old values are read before either is written, and each is stored in both
          // triangles to keep the matrix symmetric.
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = a[p][k] = c * akp - s * akq;
          a[k][q] = a[q][k] = s * akp + c * akq;
        }
        a[p][p] -= t * apq;
        a[q][q] += t * apq;
        a[p][q] = a[q][p] = 0.0;
        // The same rotation is applied to the columns of vectors, which started as the identity
        // and so collect all rotations made.
        for (int k = 0; k < 4; ++k) {
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < 4; ++i) {
    values[i] = a[i][i];
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Finds the rotation and shift with the least sum of squared distances between paired points. The
// rotation comes from a unit quaternion, so the result cannot be a mirror image.
bool SolveBestFitRigid(const std::vector<ON_3dPoint>& localPoints, const std::vector<ON_3dPoint>& worldPoints,
                       ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  const size_t n = localPoints.size();
  if (n != worldPoints.size() || n < 3) return false;
  ON_3dVector cL(0, 0, 0), cW(0, 0, 0);
  for (size_t k = 0; k < n; ++k) {
    cL += ON_3dVector(localPoints[k].x, localPoints[k].y, localPoints[k].z);
    cW += ON_3dVector(worldPoints[k].x, worldPoints[k].y, worldPoints[k].z);
  }
  // The best shift takes one centroid to the other, so removing both centroids leaves a problem in
  // rotation alone.
  cL = cL / static_cast<double>(n);
  cW = cW / static_cast<double>(n);
  double s[3][3] = {};
  for (size_t k = 0; k < n; ++k) {
    const ON_3dVector l = localPoints[k] - ON_3dPoint(cL.x, cL.y, cL.z);
    const ON_3dVector w = worldPoints[k] - ON_3dPoint(cW.x, cW.y, cW.z);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) s[a][b] += l[a] * w[b];
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2], szx = s[2][0],
               szy = s[2][1], szz = s[2][2];
  // The eigenvector of this symmetric matrix's largest eigenvalue is the best quaternion, w first.
  // When both lists already agree, the first row holds nothing but the trace, and the vector is
  // (1,0,0,0): no turn.
  const double nMatrix[4][4] = {
      {sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz},
  };
  // Points that all coincide (in either list) leave nothing to turn by.
  double largest = 0.0;
  for (const auto& row : nMatrix)
    for (double v : row) largest = std::max(largest, std::fabs(v));
  if (!(largest > kConstraintZeroTolerance)) return false;
  double values[4], vectors[4][4];
  if (!SymmetricEigen4(nMatrix, values, vectors)) return false;
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (values[i] > values[top]) top = i;
  // Eigenvectors are columns, hence the fixed second index. The sign of the vector does not
  // matter, as the matrix below uses products of two components.
  double q[4] = {vectors[0][top], vectors[1][top], vectors[2][top], vectors[3][top]};
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(length > kConstraintZeroTolerance)) return false;
  for (double& c : q) c /= length;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
  };
  // The shift is the world centroid minus the rotated local centroid.
  ON_3dVector t = cW;
  for (int row = 0; row < 3; ++row) t[row] -= r[row][0] * cL.x + r[row][1] * cL.y + r[row][2] * cL.z;
  result = PoseFromRows(r, t);
  return result.IsValid();
}

// Picks a solver by the number of rivets whose anchor has a valid pose. With two or more of them
// the follower's present pose does not enter the fit; it is used when a single rivet decides.
bool SolveMultiRivet(const PoseMap& poses, const std::vector<const RivetConstraint*>& rivets,
                     const ON_Xform& followerPose, ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (rivets.empty() || !IsUsablePose(followerPose)) return false;
  std::vector<MultiRivetEntry> entries;
  for (const RivetConstraint* rivet : rivets) {
    if (!rivet) continue;
    MultiRivetEntry e;
    // A rivet without a usable anchor is left out, and the rest are solved without it.
    if (!LookupPose(poses, rivet->anchorId, e.anchorPose) || !e.anchorPose.IsValid()) continue;
    e.rivet = rivet;
    e.localPin = rivet->pinPoint;
    e.worldPin = PoseOrigin(e.anchorPose);
    e.axisL = UnitOrFallback(rivet->pinAxis, kSolverWorldZ);
    e.zA = UnitOrFallback(PoseAxisZ(e.anchorPose), kSolverWorldZ);
    entries.push_back(e);
  }
  if (entries.empty()) return false;
  if (entries.size() == 1) return SolveSingleRivet(entries[0].anchorPose, followerPose, *entries[0].rivet, result);
  std::vector<ON_3dPoint> localPins, worldPins;
  ON_3dVector hintL(0, 0, 0), hintW(0, 0, 0);
  for (const MultiRivetEntry& e : entries) {
    localPins.push_back(e.localPin);
    worldPins.push_back(e.worldPin);
    // Summed axes serve as a hint for the turn about a line through two pins. The fit of three or
    // more points does not use them.
    hintL += e.axisL;
    hintW += e.zA;
  }
  if (entries.size() == 2) {
    if (SolveTwoPinFit(localPins[0], localPins[1], hintL, worldPins[0], worldPins[1], hintW, result)) return true;
    // Coincident pins define no line, so the first rivet alone places the follower.
    return SolveSingleRivet(entries[0].anchorPose, followerPose, *entries[0].rivet, result);
  }
  // Points on a line, in either list, would leave the turn about it to chance in the least-squares
  // fit; the two-pin fit settles it by the hints.
  if (!AreNearlyCollinear(localPins) && !AreNearlyCollinear(worldPins) &&
      SolveBestFitRigid(localPins, worldPins, result))
    return true;
  size_t i = 0, j = 1;
  if (!(WidestPinPair(localPins, worldPins, i, j) > kConstraintZeroTolerance)) {
    // A failed best fit may have written a pose already, so the identity is restored before giving
    // up.
    result = ON_Xform::IdentityTransformation;
    return false;
  }
  return SolveTwoPinFit(localPins[i], localPins[j], hintL, worldPins[i], worldPins[j], hintW, result);
}

// The reverse of the other solvers: the follower stays and the anchor's origin goes to the pin.
// The anchor keeps its own Z and X directions.
bool SolveRivetAnchor(const ON_Xform& followerPose, const ON_Xform& anchorPose, const RivetConstraint& rivet,
                      ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(followerPose) || !IsUsablePose(anchorPose)) return false;
  ON_3dPoint p = followerPose * rivet.pinPoint;
  if (!p.IsValid()) p = PoseOrigin(followerPose);
  ON_3dVector x, y, z = UnitOrFallback(PoseAxisZ(anchorPose), kSolverWorldZ);
  if (!FrameFromZAndXHint(z, PoseAxisX(anchorPose), x, y, z)) OrthonormalAxes(anchorPose, x, y, z);
  result = FrameXform(p, x, y, z);
  return result.IsValid();
}

bool MeasureRivetError(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RivetConstraint& rivet,
                       double& positionError, double& angleError) {
  positionError = angleError = 0.0;
  if (!IsUsablePose(anchorPose) || !IsUsablePose(followerPose)) return false;
  const ON_3dPoint oA = PoseOrigin(anchorPose), oF = PoseOrigin(followerPose);
  ON_3dVector zA = UnitOrFallback(PoseAxisZ(anchorPose), kSolverWorldZ);
  ON_3dPoint pinW = followerPose * rivet.pinPoint;
  if (!pinW.IsValid()) pinW = oF;
  const ON_3dVector axisL = UnitOrFallback(rivet.pinAxis, kSolverWorldZ);
  if (axisL * zA < 0) zA = -zA;
  const ON_3dVector axisW = UnitOrFallback(followerPose * (kSolverOrigin + axisL) - oF, zA);
  // The gap is between the pin in world space and the anchor's origin, the two points
  // SolveSingleRivet brings together.
  positionError = pinW.DistanceTo(oA);
  angleError = std::acos(ClampUnit(axisW * zA));
  return std::isfinite(positionError) && std::isfinite(angleError);
}

// The direction must have unit length, since it enters twice. The point (3,4,7) projected on world
// Z through the origin gives (0,0,7).
ON_3dPoint ProjectPointOnLine(const ON_3dPoint& p, const ON_3dPoint& lineOrigin, const ON_3dVector& unitDir) {
  return lineOrigin + unitDir * ((p - lineOrigin) * unitDir);
}

bool SolveRail(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RailConstraint& rail, ON_Xform& result) {
  result = ON_Xform::IdentityTransformation;
  if (!IsUsablePose(anchorPose) || !IsUsablePose(followerPose)) return false;
  const ON_3dPoint o = PoseOrigin(anchorPose);
  const ON_3dVector dir = UnitOrFallback(PoseAxisZ(anchorPose), kSolverWorldZ);
  const ON_3dPoint p = followerPose * rail.railPoint;
  // Projecting keeps the follower's place along the rail and removes just the sideways offset.
  // Without a valid point, the anchor's origin is the target.
  const ON_3dPoint target = p.IsValid() ? ProjectPointOnLine(p, o, dir) : o;
  ON_3dVector x, y, z;
  bool framed = false;
  // With the twist locked, the anchor's X sets the follower's X, so the follower turns with the
  // anchor. Otherwise, or if that hint fails, the follower's own X is used.
  if (rail.lockTwist) framed = FrameFromZAndXHint(dir, PoseAxisX(anchorPose), x, y, z);
  if (!framed) framed = FrameFromZAndXHint(dir, PoseAxisX(followerPose), x, y, z);
  if (!framed) return false;
  const ON_3dPoint& rp = rail.railPoint;
  // The origin is set so that the rail point lands on the target: with unturned axes, a point at
  // (0,0,5) and a target at (0,0,20) put it at (0,0,15).
  result = FrameXform(target - (x * rp.x + y * rp.y + z * rp.z), x, y, z);
  if (!result.IsValid()) return false;
  // A locked twist is complete here; the correction below would bring back the follower's old
  // turn.
  if (rail.lockTwist) return true;
  const ON_3dPoint ref = rail.refPoint.IsValid() ? rail.refPoint : rp + kSolverWorldX;
  double phi = 0.0;
  // The twist the follower had is measured about its own rail point: seen
  // from the new target, a follower moved across the line would seem turned.
  const ON_3dPoint from = p.IsValid() ? p : target;
  // Both directions are taken off the rail's axis, so the angle is pure twist. Turning about the
  // line through the target leaves the rail point where it was placed.
  if (SignedTurn(ProjectOffAxis(result * ref - target, dir), ProjectOffAxis(followerPose * ref - from, dir), dir,
                 phi) &&
      std::isfinite(phi) && std::fabs(phi) > 1e-12)
    result = RotationAbout(phi, dir, target) * result;
  return result.IsValid();
}

bool MeasureRailError(const ON_Xform& anchorPose, const ON_Xform& followerPose, const RailConstraint& rail,
                      double& positionError, double& angleError) {
  positionError = angleError = 0.0;
  if (!IsUsablePose(anchorPose) || !IsUsablePose(followerPose)) return false;
  const ON_3dPoint o = PoseOrigin(anchorPose), oF = PoseOrigin(followerPose);
  ON_3dVector dir = UnitOrFallback(PoseAxisZ(anchorPose), kSolverWorldZ);
  ON_3dPoint p = followerPose * rail.railPoint;
  if (!p.IsValid()) p = oF;
  // Sliding along the rail is free and costs nothing: a point at (3,4,50) on a rail along world Z
  // through the origin has an error of 5.
  positionError = p.DistanceTo(ProjectPointOnLine(p, o, dir));
  const ON_3dVector axisL = UnitOrFallback(rail.railAxis, kSolverWorldZ);
  // The sense of the rail is matched to the stored axis for the angle. The distance above does not
  // depend on it, as a line is the same in both directions.
  if (axisL * dir < 0) dir = -dir;
  const ON_3dVector axisW = UnitOrFallback(followerPose * (kSolverOrigin + axisL) - oF, dir);
  angleError = std::acos(ClampUnit(axisW * dir));
  return std::isfinite(positionError) && std::isfinite(angleError);
}

}  // namespace KinematicConstraints
