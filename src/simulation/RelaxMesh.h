#pragma once
// The relax engine: umbrella smoothing of a mesh and the bake of a mesh
// relaxing into Custom keys with per-vertex offsets (the relax clip). The
// parameters and their channels are in SimulationParams.h. UI thread only.
#include <vector>

#include "simulation/SimulationRecords.h"

class AnimationTrack;
class ON_Mesh;

// The smoothing topology of a mesh in compressed rows: the neighbours of
// vertex k are neighbours[offsets[k] .. offsets[k + 1]), ascending, unique.
struct MeshTopology {
  std::vector<int> offsets;  // vertexCount + 1 entries
  std::vector<int> neighbours;
  std::vector<char> boundary;  // 1 for a vertex on a side only one face uses
  int VertexCount() const { return (int)boundary.size(); }
};

// Neighbours are the corners that share a triangle: a triangle's three
// sides, and for a quad its four sides plus the diagonal a-c (the sides of
// its triangles a-b-c and c-d-a). Pairs with a corner outside [0, V) are not
// neighbours. Boundary: the corners of sides (never the diagonal) used by
// exactly one face; a side whose corners are equal or one is negative is not
// counted.
void BuildMeshTopology(const ON_Mesh& mesh, MeshTopology& topology);

// Jacobi sweeps over a copy of input: each vertex moves strength (clamped to
// [0, 1]) of the way to the mean of its neighbours; with pinBoundary the
// boundary vertices stay, and so do vertices without neighbours. False,
// output untouched, when input is not valid or has no vertices, or when a
// smoothed vertex left the finite range; otherwise output is the smoothed
// copy and the result its validity.
bool SmoothMeshLaplacian(const ON_Mesh& input, ON_Mesh& output, int iterations, double strength, bool pinBoundary);

// The relax clip's span: the track's first rotation clip when its clips are
// active; true when both ends are finite and end > start. Without an active
// clip false, start and end untouched.
bool GetRelaxClipRange(const AnimationTrack& track, double& start, double& end);

// Why a relax bake did not run; the track is unchanged in every case.
enum class RelaxBakeFailure { None, BadRate, NoSnapshot, TooLarge, SmoothingFailed };

// Keys a relax bake of the sanitised duration at fps writes: max(1,
// round(duration x fps)) + 1, in double (an absurd rate is not converted).
double RelaxBakeKeyCount(double duration, double fps);

// Relaxes a copy of the track's mesh snapshot (compacted) and writes N + 1
// Custom keys (N = max(1, round(duration x fps))) at startTime + i / fps
// whose offsets go linearly from zero to the relaxed shape, the first key
// also holding the relax channels; earlier Custom keys with vertex offsets
// are replaced, every other key stays. The track gets the one rotation clip
// (startTime, startTime + duration) and the duration. False, the track
// unchanged and why in failure, for a rate or start that is not finite or a
// rate not above 0, without a valid snapshot with vertices, over the bake
// caps (BakeWithinCaps), or when smoothing fails.
bool BakeRelaxAnimation(AnimationTrack& track, double startTime, double fps, const RelaxParams& params,
                        RelaxBakeFailure* failure = nullptr);
