#pragma once
// The elastic curve: control points pushed towards an impact with a Gaussian
// fall-off along the control-point index, then carried back by a chain of
// damped springs (each point pulled to its rest place and coupled to its
// index neighbours). The motion is baked as Custom keys of per-control-point
// deltas on the curve's track. UI thread only.
#include <vector>

#include "on_point.h"

class AnimationTrack;
class ON_BoundingBox;
class ON_NurbsCurve;

inline constexpr double kElasticStiffness = 55.0;  // pull to the rest place, 1/s^2
inline constexpr double kElasticCoupling = 35.0;   // pull towards the index neighbours, 1/s^2
inline constexpr double kElasticDamping = 14.0;    // 1/s
inline constexpr int kElasticSubsteps = 8;
inline constexpr double kElasticDurationSeconds = 1.25;
inline constexpr double kElasticPushLimitShare = 0.25;  // of the curve's bounding-box diagonal

// Whether a curve's NURBS form can be baked: a valid curve with at least
// two control points that do not all coincide (a curve of zero length has
// nothing to spring along and counts as having no usable NURBS form).
enum class ElasticCurveCheck { Usable, NotValid, TooFewControlPoints };
ElasticCurveCheck CheckElasticCurve(const ON_NurbsCurve& curve);

// Frame steps of one bake at fps: max(1, llround(1.25 x fps)); 0 for a rate
// that is not finite or not above 0. The bake writes one more key than this.
long long ElasticFrameCount(double fps);

// The index of the control point nearest to p (the first on ties; points
// that cannot be read are skipped); 0 when there is none.
int FindNearestControlPoint(const ON_NurbsCurve& curve, const ON_3dPoint& p);

// push scaled down to a quarter of the box's diagonal when longer; unchanged
// when the box is not valid or its diagonal is not finite or at most 2^-32.
ON_3dVector LimitElasticPush(const ON_3dVector& push, const ON_BoundingBox& box);

// The displacement of each of controlPointCount points right after the
// impact: push x exp(-0.5 x ((i - centre) / sigma)^2), sigma = max(1, 0.15 n).
std::vector<ON_3dVector> InitialElasticDisplacement(int controlPointCount, int centre, const ON_3dVector& push);

// One semi-implicit Euler step of the spring chain. Nothing when x is empty
// or x and v differ in length. With pinEnds the first and last points are
// held at rest; otherwise a missing neighbour counts as zero displacement
// (a closed curve does not wrap around).
void StepElasticSprings(std::vector<ON_3dVector>& x, std::vector<ON_3dVector>& v, double stiffness, double coupling,
                        double damping, double step, bool pinEnds);

// Adds keys j = 0 .. ElasticFrameCount(fps) at startTime + j / fps to the
// track: Custom, Linear, one CurveCV delta per control point, the key at
// startTime holding the initial displacement; between keys the state takes
// kElasticSubsteps spring steps. The track snaps each key to its frame grid
// and replaces a Custom key on the same frame, so the result is the number
// of distinct frames the keys landed on (the keys the track holds now).
// 0, nothing added, for an empty displacement or a rate that is not finite
// or not above 0.
int BakeElasticCurve(AnimationTrack& track, double startTime, double fps, std::vector<ON_3dVector> displacement,
                     bool pinEnds);
