/*
 * Turns an object's mesh into simple collision proxies placed relative to a reference point. The
 * vertices are thinned to a set of support points, which are then tried as one sphere, as a ring
 * of spheres and as one convex hull; if none fits, they are split into clusters with a hull each.
 * The first fit that succeeds ends the search. Planes follow one convention throughout: the normal
 * points outward and normal . p + offset is at most 0 inside. Sampling directions are seeded from
 * the object's id, so the same mesh, id, reference point and margin give the same shapes.
 */
#include "simulation/CollisionShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "rhinoSdk.h"

namespace {

constexpr double kShapeTiny = 1e-9;
// Vertex counts that pick the sampling size and the decomposition's piece count.
constexpr int kMinSupportTarget = 800, kMaxSupportTarget = 3200;
// At or below this many support points one hull is accepted without the surface test.
constexpr size_t kSmallSampleForOneHull = 220;
// The share of support points that must lie near the hull's surface for one hull to stand for the
// whole object.
constexpr double kNearlyConvexFraction = 0.8;
constexpr double kRingHoleShare = 0.01;

double ShapeMargin(double margin) { return std::isfinite(margin) && margin > 0 ? margin : 0.0; }

double Dot(const ON_3dVector& a, const ON_3dPoint& p) { return a.x * p.x + a.y * p.y + a.z * p.z; }

// The object's generator: a 32-bit linear congruential sequence.
struct ShapeLcg {
  std::uint32_t state;
  std::uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  // Uses the upper 24 bits, as the low bits of such a generator repeat quickly. The result is at
  // least 0 and below 1.
  double Uniform() { return (double)(Next() >> 8) * (1.0 / 16777216.0); }
};

// AddDistinctPoint over a whole list, with the same result, in about linear
// time: points sit in cells of the tolerance's size, so a point within
// tolerance of p lies in p's cell or one of its 26 neighbours. Points too far
// out for a cell index are compared with every point, as is any point
// compared with them.
class DistinctPointWelder {
 public:
  // Keeps a reference to the caller's list and indexes what it already holds. The list must
  // outlive the welder and grow through Add alone, or the index misses points.
  DistinctPointWelder(std::vector<ON_3dPoint>& points, double tolerance) : m_points(points) {
    // A tolerance that is zero, negative or not finite turns welding off, and Add then appends
    // each valid point.
    m_t2 = std::isfinite(tolerance) && tolerance > 0 ? tolerance * tolerance : 0.0;
    m_cell = std::sqrt(m_t2);
    for (size_t i = 0; i < m_points.size(); ++i) Index(i);
  }

  void Add(const ON_3dPoint& p) {
    if (!p.IsValid()) return;
    if (m_t2 > 0) {
      long long cell[3];
      if (!CellOf(p, cell)) {
        for (const ON_3dPoint& q : m_points)
          if (p.DistanceToSquared(q) <= m_t2) return;
      } else {
        for (size_t i : m_far)
          if (p.DistanceToSquared(m_points[i]) <= m_t2) return;
        // One cell to each side is enough because a cell is as wide as the tolerance. At 0.5, x =
        // 0.6 lies in cell 1 and can match 0.2 in cell 0, but nothing in cell -1.
        for (long long dx = -1; dx <= 1; ++dx)
          for (long long dy = -1; dy <= 1; ++dy)
            for (long long dz = -1; dz <= 1; ++dz) {
              const auto range = m_cells.equal_range(Key(cell[0] + dx, cell[1] + dy, cell[2] + dz));
              for (auto it = range.first; it != range.second; ++it)
                if (p.DistanceToSquared(m_points[it->second]) <= m_t2) return;
            }
      }
    }
    // The first point of a close group is the one that stays, so the order of the calls decides
    // which points survive.
    m_points.push_back(p);
    Index(m_points.size() - 1);
  }

 private:
  bool CellOf(const ON_3dPoint& p, long long cell[3]) const {
    for (int k = 0; k < 3; ++k) {
      // Floor rather than truncation, which would make the cell around 0 twice as wide.
      const double c = std::floor(p[k] / m_cell);
      // Below this bound a double holds whole numbers exactly and the cast fits a long long. NaN
      // fails the test as well.
      if (!(std::fabs(c) < 1e15)) return false;
      cell[k] = (long long)c;
    }
    return true;
  }
  static std::uint64_t Key(long long x, long long y, long long z) {
    std::uint64_t h = (std::uint64_t)x * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t)y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= (std::uint64_t)z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h;
  }
  void Index(size_t i) {
    // Without a tolerance the cell size is 0, and CellOf would divide by it.
    if (m_t2 <= 0) return;
    long long cell[3];
    if (CellOf(m_points[i], cell))
      m_cells.emplace(Key(cell[0], cell[1], cell[2]), i);
    else
      m_far.push_back(i);
  }

  std::vector<ON_3dPoint>& m_points;
  double m_t2 = 0, m_cell = 0;
  std::unordered_multimap<std::uint64_t, size_t> m_cells;  // a key's collisions only cost extra comparisons
  std::vector<size_t> m_far;
};

// The largest n . p over a point set, found through a tree of boxes so that
// boxes whose bound cannot beat the best value so far are skipped: the same
// maximum as a scan of every point, for many directions at once.
class PointSupportTree {
 public:
  // Keeps a reference to the points, which must stay unchanged while the tree is in use. Invalid
  // points are left out, so a list without valid points makes an empty tree.
  explicit PointSupportTree(const std::vector<ON_3dPoint>& points) : m_points(points) {
    for (int i = 0; i < (int)points.size(); ++i)
      if (points[(size_t)i].IsValid()) m_order.push_back(i);
    if (!m_order.empty()) Build(0, (int)m_order.size());
  }

  // The largest finite n . p, or -infinity when there is none.
  double Max(const ON_3dVector& n) const {
    double best = -std::numeric_limits<double>::infinity();
    if (!m_nodes.empty()) Visit(0, n, best);
    return best;
  }

  // Calls f(index) for every valid point with n . p >= threshold.
  template <class F>
  void ForEachAtLeast(const ON_3dVector& n, double threshold, F&& f) const {
    if (!m_nodes.empty()) VisitAtLeast(0, n, threshold, f);
  }

 private:
  // A node covers m_order from begin up to, but not including, end. A negative left marks a leaf;
  // inner nodes have both children.
  struct Node {
    ON_3dPoint center;
    ON_3dVector half;
    int begin, end, left = -1, right = -1;
  };
  static constexpr int kLeafSize = 16;

  int Build(int begin, int end) {
    ON_BoundingBox box = ON_BoundingBox::EmptyBoundingBox;
    for (int k = begin; k < end; ++k) box.Set(m_points[(size_t)m_order[(size_t)k]], true);
    // The node is kept by index, not by reference: the recursive calls below append to m_nodes and
    // can move its storage.
    const int index = (int)m_nodes.size();
    m_nodes.push_back(Node{box.Center(), 0.5 * box.Diagonal(), begin, end});
    if (end - begin <= kLeafSize) return index;
    const ON_3dVector e = box.Diagonal();
    const int axis = e.y > e.x && e.y >= e.z ? 1 : e.z > e.x ? 2 : 0;
    // Splitting by count rather than by position ends the recursion even when the points coincide:
    // 100 points become 50, then 25, then leaves of 12 and 13.
    const int mid = begin + (end - begin) / 2;
    std::nth_element(m_order.begin() + begin, m_order.begin() + mid, m_order.begin() + end,
                     [&](int a, int b) { return m_points[(size_t)a][axis] < m_points[(size_t)b][axis]; });
    const int left = Build(begin, mid), right = Build(mid, end);
    m_nodes[(size_t)index].left = left;
    m_nodes[(size_t)index].right = right;
    return index;
  }

  double Bound(const Node& node, const ON_3dVector& n) const {
    // The largest n . p any point in the box can reach. For n = (1, 0, 0), a centre at x = 2 and a
    // half size of 1 it is 3.
    const double b = Dot(n, node.center) + std::fabs(n.x) * node.half.x + std::fabs(n.y) * node.half.y +
                     std::fabs(n.z) * node.half.z;
    // Room for the rounding of the points' own products.
    return b + 1e-12 * (std::fabs(b) + std::fabs(Dot(n, node.center)) + node.half.Length() + 1.0);
  }

  void Visit(int index, const ON_3dVector& n, double& best) const {
    const Node& node = m_nodes[(size_t)index];
    const double bound = Bound(node, n);
    // A bound that only equals the best cannot improve it, so the node is skipped. A bound that is
    // not finite proves nothing, so the node is searched.
    if (std::isfinite(bound) && bound <= best) return;
    if (node.left < 0) {
      for (int k = node.begin; k < node.end; ++k) {
        const double d = Dot(n, m_points[(size_t)m_order[(size_t)k]]);
        if (std::isfinite(d) && d > best) best = d;
      }
      return;
    }
    // The more promising child goes first: it raises best early, and the other child is then more
    // often skipped.
    const bool leftFirst = Bound(m_nodes[(size_t)node.left], n) >= Bound(m_nodes[(size_t)node.right], n);
    Visit(leftFirst ? node.left : node.right, n, best);
    Visit(leftFirst ? node.right : node.left, n, best);
  }

  template <class F>
  void VisitAtLeast(int index, const ON_3dVector& n, double threshold, F& f) const {
    const Node& node = m_nodes[(size_t)index];
    const double bound = Bound(node, n);
    // Strictly below, so points exactly on the threshold are still reported.
    if (std::isfinite(bound) && bound < threshold) return;
    if (node.left < 0) {
      for (int k = node.begin; k < node.end; ++k)
        if (Dot(n, m_points[(size_t)m_order[(size_t)k]]) >= threshold) f(m_order[(size_t)k]);
      return;
    }
    VisitAtLeast(node.left, n, threshold, f);
    VisitAtLeast(node.right, n, threshold, f);
  }

  const std::vector<ON_3dPoint>& m_points;
  std::vector<int> m_order;  // valid points, grouped by node
  std::vector<Node> m_nodes;
};

// Without a valid point the box stays empty and its IsValid is false, which the callers test
// before using it.
ON_BoundingBox ValidPointsBox(const std::vector<ON_3dPoint>& points) {
  ON_BoundingBox box = ON_BoundingBox::EmptyBoundingBox;
  for (const ON_3dPoint& p : points)
    if (p.IsValid()) box.Set(p, true);
  return box;
}

double BoxDiagonalLength(const ON_BoundingBox& box) { return box.IsValid() ? box.Diagonal().Length() : 0.0; }

// The convex decomposition of the support points (see BuildCollisionShapes).
bool DecomposeIntoConvexPieces(const std::vector<ON_3dPoint>& support, int vertexCount, double margin,
                               std::vector<CollisionShape>& shapes) {
  // Larger meshes get more and smaller pieces: 500 vertices allow 8 clusters, split from 48 points
  // up into halves of at least 24, while 2,000 vertices allow 12, split from 36 up into halves of
  // at least 18.
  const size_t maxClusters = vertexCount > 5999 ? 16 : vertexCount > 1499 ? 12 : 8;
  const size_t minSplitSize = maxClusters > 8 ? 36 : 48, minHalfSize = maxClusters > 8 ? 18 : 24;
  std::vector<PointCluster> clusters(1);
  for (int i = 0; i < (int)support.size(); ++i) clusters[0].indices.push_back(i);
  clusters[0].bounds = ClusterBounds(support, clusters[0].indices);
  std::vector<double> values;
  // Each round replaces the cluster with the longest diagonal by its two halves, so the count
  // grows by one per round.
  while (clusters.size() < maxClusters) {
    int chosen = -1;
    double longest = -1;
    for (int c = 0; c < (int)clusters.size(); ++c) {
      const PointCluster& cluster = clusters[(size_t)c];
      if (cluster.indices.size() < minSplitSize || !cluster.bounds.IsValid()) continue;
      const double d = cluster.bounds.Diagonal().Length();
      if (std::isfinite(d) && d > longest) longest = d, chosen = c;
    }
    if (chosen < 0) break;
    PointCluster cluster = std::move(clusters[(size_t)chosen]);
    clusters.erase(clusters.begin() + chosen);
    const ON_3dVector e = cluster.bounds.Diagonal();
    const int axis = (e.y > e.x && e.y >= e.z) ? 1 : (e.z > e.x && e.z >= e.y) ? 2 : 0;
    values.clear();
    for (int i : cluster.indices)
      if (std::isfinite(support[(size_t)i][axis])) values.push_back(support[(size_t)i][axis]);
    if (values.size() < minSplitSize) {
      // The cluster was taken out of the list above and must go back, or its points would end up
      // in no piece. The break ends all splitting, not just this cluster's.
      clusters.push_back(std::move(cluster));
      break;
    }
    const size_t rank = values.size() / 2;
    // Puts the median in place without sorting the rest.
    std::nth_element(values.begin(), values.begin() + (std::ptrdiff_t)rank, values.end());
    const double median = values[rank];
    PointCluster lower, upper;
    // Points equal to the median go to the upper half, so the halves can be uneven. If 30 of 48
    // points share the lowest coordinate, that coordinate is the median and the lower half is
    // empty, which the next check catches.
    for (int i : cluster.indices) (support[(size_t)i][axis] < median ? lower : upper).indices.push_back(i);
    if (lower.indices.size() < minHalfSize || upper.indices.size() < minHalfSize) {
      clusters.push_back(std::move(cluster));
      break;
    }
    lower.bounds = ClusterBounds(support, lower.indices);
    upper.bounds = ClusterBounds(support, upper.indices);
    clusters.push_back(std::move(lower));
    clusters.push_back(std::move(upper));
  }
  std::vector<ON_3dPoint> points;
  for (const PointCluster& cluster : clusters) {
    points.clear();
    for (int i : cluster.indices) points.push_back(support[(size_t)i]);
    CollisionShape piece;
    // A cluster that yields no hull is dropped; one piece is enough for success.
    if (BuildConvexHullShape(points, margin, piece)) shapes.push_back(std::move(piece));
  }
  return !shapes.empty();
}

// Copies the first usable mesh and appends the others; true when the result
// has vertices and faces.
bool CombineMeshes(const std::vector<const ON_Mesh*>& meshes, ON_Mesh& mesh) {
  bool any = false;
  for (const ON_Mesh* m : meshes) {
    if (!m || m->VertexCount() < 1 || m->FaceCount() < 1) continue;
    if (!any)
      mesh = *m;
    else
      mesh.Append(*m);
    any = true;
  }
  if (!any) return false;
  // Compacting removes vertices no face uses, so the counts are checked again afterwards.
  mesh.Compact();
  return mesh.VertexCount() > 0 && mesh.FaceCount() > 0;
}

std::vector<const ON_Mesh*> ObjectMeshList(const CRhinoObject& object, ON::mesh_type type) {
  ON_SimpleArray<const ON_Mesh*> meshes;
  object.GetMeshes(type, meshes);
  std::vector<const ON_Mesh*> list;
  for (int i = 0; i < meshes.Count(); ++i) list.push_back(meshes[i]);
  return list;
}

// The object's analysis meshes, else its render meshes (made with the
// document's parameters), else its own mesh geometry.
bool GetObjectMeshOfItsOwn(const CRhinoObject& object, ON_Mesh& mesh) {
  std::vector<const ON_Mesh*> meshes = ObjectMeshList(object, ON::analysis_mesh);
  if (meshes.empty()) {
    // Made on demand, then listed again, because the first list was fetched before they existed.
    object.CreateMeshes(ON::analysis_mesh, ON_MeshParameters::DefaultAnalysisMesh, true);
    meshes = ObjectMeshList(object, ON::analysis_mesh);
  }
  // Analysis meshes that exist but have no vertices or faces do not end the search; the render
  // meshes are tried next.
  if (!meshes.empty() && CombineMeshes(meshes, mesh)) return true;
  const ON_MeshParameters& parameters =
      object.Document() ? object.Document()->Properties().RenderMeshParameters() : ON_MeshParameters::DefaultMesh;
  // The first attempt lets the object's own mesh settings apply; the second, made if that left no
  // mesh, ignores them.
  object.CreateMeshes(ON::render_mesh, parameters, false);
  meshes = ObjectMeshList(object, ON::render_mesh);
  if (meshes.empty()) {
    object.CreateMeshes(ON::render_mesh, parameters, true);
    meshes = ObjectMeshList(object, ON::render_mesh);
  }
  if (meshes.empty()) {
    // The cast gives null for geometry that is not a mesh, and the object then has no collision
    // mesh.
    const ON_Mesh* own = ON_Mesh::Cast(object.Geometry());
    if (!own) return false;
    meshes.push_back(own);
  }
  return CombineMeshes(meshes, mesh);
}

}  // namespace

// ---- entry points ----

bool BuildCollisionShapes(const ON_UUID& objectId, const ON_3dPoint& referencePoint, double margin,
                          std::vector<CollisionShape>& shapes) {
  shapes.clear();
  CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (!doc) return false;
  const CRhinoObject* object = doc->LookupObject(objectId);
  if (!object || object->IsDeleted()) return false;
  ON_Mesh mesh;
  if (!GetObjectCollisionMesh(*object, mesh)) return false;
  return BuildCollisionShapesFromMesh(mesh, objectId, referencePoint, margin, shapes);
}

bool BuildCollisionShapesFromMesh(const ON_Mesh& mesh, const ON_UUID& objectId, const ON_3dPoint& referencePoint,
                                  double margin, std::vector<CollisionShape>& shapes) {
  shapes.clear();
  const int vertexCount = mesh.VertexCount();
  // Fewer than 4 points cannot enclose a volume.
  if (vertexCount < 4) return false;
  std::vector<ON_3dPoint> allPoints;
  allPoints.reserve((size_t)vertexCount);
  for (const ON_3dPoint& v : mesh.m_V) {
    // From here on coordinates are relative to the reference point, and so are the finished
    // shapes. The caller must place them with the same point.
    const ON_3dPoint p(v.x - referencePoint.x, v.y - referencePoint.y, v.z - referencePoint.z);
    if (v.IsValid() && p.IsValid()) allPoints.push_back(p);
  }
  if (allPoints.size() < 4) return false;
  // 500 vertices ask for 800 points and 10,000 ask for 3,200. A target above the vertex count
  // simply lets the sampling take what there is.
  const int targetCount = std::clamp(vertexCount, kMinSupportTarget, kMaxSupportTarget);
  // Points closer than a quarter of the margin are merged; a margin of 0.01 merges within 0.0025.
  const double weldTolerance = std::max(kShapeTiny, 0.25 * ShapeMargin(margin));
  std::vector<ON_3dPoint> support = SelectSupportPoints(allPoints, targetCount, objectId, weldTolerance);
  // Welding can leave fewer than 4 points of a very small object; the full list is then used.
  if (support.size() < 4) support = allPoints;
  if (support.size() < 4) return false;
  // The sphere and ring fits must come before the hull: a hull would be accepted for a ball as
  // well, and each fit clears the output first, so a failed one leaves nothing behind.
  if (FitSphereShape(allPoints, support, margin, shapes)) return true;
  if (FitRingOfSpheres(allPoints, support, margin, shapes)) return true;
  CollisionShape hull;
  if (BuildConvexHullShape(support, margin, hull)) {
    const double diag = BoxDiagonalLength(ValidPointsBox(support));
    // With a diagonal of 10 and a margin of 0.01 this is the larger of 0.04 and 0.1, so 0.1.
    // Keeping it at 4 margins or more matters because the hull's planes already lie one margin
    // outside the points.
    const double tolerance = std::max(4 * ShapeMargin(margin), 0.01 * std::max(1e-6, diag));
    if (support.size() <= kSmallSampleForOneHull ||
        HullSurfaceFraction(support, hull, tolerance) >= kNearlyConvexFraction) {
      shapes.push_back(std::move(hull));
      return true;
    }
  }
  // Also reached when no single hull could be built, since smaller clusters may still give one.
  return DecomposeIntoConvexPieces(support, vertexCount, margin, shapes);
}

bool GetObjectCollisionMesh(const CRhinoObject& object, ON_Mesh& mesh) {
  mesh.Destroy();
  if (object.ObjectType() == ON::instance_reference) {
    if (const auto* instance = dynamic_cast<const CRhinoInstanceObject*>(&object)) {
      std::vector<CRhinoInstanceObjectPiece> pieces;
      instance->Explode(pieces, true);
      ON_Mesh combined;
      bool appended = false;
      for (const CRhinoInstanceObjectPiece& piece : pieces) {
        ON_Mesh part;
        // Calls itself for each piece, so a piece that is an instance too is resolved the same
        // way.
        if (!piece.m_object || !GetObjectCollisionMesh(*piece.m_object, part)) continue;
        if (part.VertexCount() < 1 || part.FaceCount() < 1) continue;
        // A piece's mesh comes in the piece's own coordinates and must be moved into place before
        // it is appended.
        if (piece.m_xform.IsValid() && !piece.m_xform.IsIdentity(1.0 / 4294967296.0)) part.Transform(piece.m_xform);
        combined.Append(part);
        appended = true;
      }
      combined.Compact();
      if (appended && combined.VertexCount() > 0 && combined.FaceCount() > 0) {
        mesh = std::move(combined);
        return true;
      }
    }
  }
  // An instance that yielded no usable mesh also ends up here and is asked for meshes of its own.
  return GetObjectMeshOfItsOwn(object, mesh);
}

// ---- sampling ----

std::vector<ON_3dPoint> SelectSupportPoints(const std::vector<ON_3dPoint>& points, int targetCount,
                                            const ON_UUID& objectId, double weldTolerance) {
  std::vector<ON_3dPoint> result;
  if (points.empty() || targetCount < 1) return result;
  const size_t n = points.size(), target = (size_t)std::max(4, targetCount);
  result.reserve(std::min(n, target));
  // The welder appends to result, so result.size() below counts the distinct points kept so far.
  DistinctPointWelder welder(result, weldTolerance);
  // The valid points once, as plain coordinates: 50 sweeps read only these.
  std::vector<size_t> valid;
  std::vector<double> xyz;
  valid.reserve(n);
  xyz.reserve(3 * n);
  for (size_t i = 0; i < n; ++i)
    if (points[i].IsValid()) {
      valid.push_back(i);
      xyz.insert(xyz.end(), {points[i].x, points[i].y, points[i].z});
    }
  // First pass: the farthest point along each direction, which secures the outline before the
  // target is used up. Many directions may pick the same point, as with a box's corners, and the
  // welder then keeps it once.
  for (const ON_3dVector& d : BuildSupportDirections(objectId)) {
    size_t best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    bool found = false;
    for (size_t v = 0; v < valid.size(); ++v) {
      const double dot = d.x * xyz[3 * v] + d.y * xyz[3 * v + 1] + d.z * xyz[3 * v + 2];
      if (!found || dot > bestDot) best = valid[v], bestDot = dot, found = true;
    }
    // Without a valid point best is still 0, and the welder rejects points[0] because it is not
    // valid.
    welder.Add(points[best]);
    if (result.size() >= target) return result;
  }
  // Second pass: fills up with points spread over the list, starting at a place taken from the id.
  // 10,000 points with a target of 3,200 give a step of 3, so an offset of 7 reads 7, 10, 13 and
  // so on, wrapping at the end.
  const size_t offset = ObjectIdHash(objectId) % n, step = std::max<size_t>(1, n / target);
  for (size_t j = 0; j < n && result.size() < target; ++j) welder.Add(points[(offset + j * step) % n]);
  // The stride can revisit the same indices; this plain walk is the last try at reaching the 4
  // points a hull needs.
  for (size_t k = 0; k < n && result.size() < 4; ++k) welder.Add(points[k]);
  return result;
}

// The fixed directions cover the faces, edges and corners of a box. The rest are drawn from the
// id's generator, so their order and values repeat from run to run.
std::vector<ON_3dVector> BuildSupportDirections(const ON_UUID& objectId) {
  static const double fixed[26][3] = {
      {1, 0, 0},   {-1, 0, 0}, {0, 1, 0},  {0, -1, 0},  {0, 0, 1},   {0, 0, -1},  {1, 1, 0},   {-1, 1, 0},  {1, -1, 0},
      {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1},  {-1, 0, -1}, {0, 1, 1},   {0, -1, 1},  {0, 1, -1},  {0, -1, -1},
      {1, 1, 1},   {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {1, 1, -1},  {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
  std::vector<ON_3dVector> directions;
  directions.reserve(kSupportDirectionCount);
  for (const auto& f : fixed) {
    ON_3dVector d(f[0], f[1], f[2]);
    d.Unitize();
    directions.push_back(d);
  }
  ShapeLcg lcg{ObjectIdHash(objectId) ^ 0x9E3779B9u};
  for (int i = 0; i < kSupportDirectionCount - 26; ++i) {
    const double u1 = lcg.Uniform(), u2 = lcg.Uniform();
    // An even height and an even angle spread the directions evenly over the sphere. u1 = 0.5 and
    // u2 = 0.25 give z = 0 and a quarter turn, so the direction (0, 1, 0).
    const double z = 2 * u1 - 1, phi = 2 * ON_PI * u2, r = std::sqrt(std::max(0.0, 1 - z * z));
    ON_3dVector d(r * std::cos(phi), r * std::sin(phi), z);
    if (d.Unitize()) directions.push_back(d);
  }
  return directions;
}

// Compares with the whole list, so the cost grows with its length. DistinctPointWelder must give
// the same result, so change the two together.
void AddDistinctPoint(std::vector<ON_3dPoint>& points, const ON_3dPoint& p, double tolerance) {
  if (!p.IsValid()) return;
  const double t2 = std::isfinite(tolerance) && tolerance > 0 ? tolerance * tolerance : 0.0;
  if (t2 > 0)
    for (const ON_3dPoint& q : points)
      if (p.DistanceToSquared(q) <= t2) return;
  points.push_back(p);
}

// ---- fits ----

bool FitSphereShape(const std::vector<ON_3dPoint>& allPoints, const std::vector<ON_3dPoint>& supportPoints,
                    double margin, std::vector<CollisionShape>& shapes) {
  // Accepts a sphere when the box is nearly a cube and the points lie at nearly one distance from
  // the origin. The origin is the caller's reference point, so a ball whose reference is well off
  // its centre fails the spread test.
  shapes.clear();
  if (supportPoints.size() < 48 || allPoints.size() < 48) return false;
  const ON_BoundingBox box = ValidPointsBox(supportPoints);
  if (!box.IsValid()) return false;
  double small = std::numeric_limits<double>::infinity(), large = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = std::max(0.0, box.m_max[k] - box.m_min[k]);
    small = std::min(small, e);
    large = std::max(large, e);
  }
  small = std::max(1e-12, small);
  // A box of 1 x 1 x 1.2 has a ratio of 1.2 and is turned down.
  if (!std::isfinite(small) || !std::isfinite(large) || large <= 0 || large / small >= 1.18) return false;
  std::vector<double> distances;
  for (const ON_3dPoint& p : supportPoints) {
    if (!p.IsValid()) continue;
    const double d = ON_3dVector(p.x, p.y, p.z).Length();
    if (std::isfinite(d)) distances.push_back(d);
  }
  if (distances.size() < 32) return false;
  std::sort(distances.begin(), distances.end());
  // Quantiles rather than the extremes, so a few stray points do not decide the fit.
  const double q05 = SortedQuantile(distances, 0.05), q50 = SortedQuantile(distances, 0.5),
               q95 = SortedQuantile(distances, 0.95);
  if (!std::isfinite(q50) || q50 <= kShapeTiny || !std::isfinite(q05) || !std::isfinite(q95) || q95 <= q05)
    return false;
  // Distances from 0.95 to 1.05 around a median of 1 give 0.1 and pass.
  const double spread = (q95 - q05) / q50;
  if (!std::isfinite(spread) || spread >= 0.22) return false;
  // The 95 % distance sets the radius, so up to a twentieth of the sample may lie farther out than
  // the radius before the margin.
  shapes.push_back(MakeSphereShape(ON_3dPoint(0, 0, 0), std::max(kShapeTiny, q95 + ShapeMargin(margin))));
  return true;
}

bool FitRingOfSpheres(const std::vector<ON_3dPoint>& allPoints, const std::vector<ON_3dPoint>& supportPoints,
                      double margin, std::vector<CollisionShape>& shapes) {
  // Fits a plane through the points and measures them around their centroid: the median distance
  // from the axis is the ring's radius R, and half the 5 % to 95 % spread is the tube's radius.
  // Spheres are then set evenly on that circle.
  shapes.clear();
  if (supportPoints.size() < 40 || allPoints.size() < 80) return false;
  std::vector<ON_3dPoint> valid;
  for (const ON_3dPoint& p : supportPoints)
    if (p.IsValid()) valid.push_back(p);
  if (valid.size() < 32) return false;
  ON_3dVector sum(0, 0, 0);
  for (const ON_3dPoint& p : valid) sum = sum + ON_3dVector(p.x, p.y, p.z);
  const double count = (double)valid.size();
  const ON_3dPoint c(sum.x / count, sum.y / count, sum.z / count);
  const ON_Plane plane = ON_Plane::FromPointList(valid.size(), valid.data());
  if (!plane.IsValid()) return false;
  ON_3dVector n = plane.zaxis;
  if (!n.Unitize()) n = ON_3dVector(0, 0, 1);
  // Also scales v to unit length in place, so a true result means the axis is ready for use.
  const auto usable = [](ON_3dVector& v) { return v.Length() > kShapeTiny && v.Unitize(); };
  ON_3dVector u = plane.xaxis;
  if (!usable(u)) {
    // Crosses the normal with world x, then with world y if the normal lies along x, to find an
    // axis in the plane.
    u = ON_CrossProduct(n, ON_3dVector(1, 0, 0));
    if (!usable(u)) {
      u = ON_CrossProduct(n, ON_3dVector(0, 1, 0));
      if (!u.Unitize()) u = ON_3dVector(1, 0, 0);
    }
  }
  ON_3dVector v = ON_CrossProduct(n, u);
  if (!v.Unitize()) return false;
  std::vector<double> radial, heights;
  for (const ON_3dPoint& p : valid) {
    const ON_3dVector d = p - c;
    const double du = ON_DotProduct(d, u), dv = ON_DotProduct(d, v);
    const double r = std::sqrt(std::max(0.0, du * du + dv * dv)), h = std::fabs(ON_DotProduct(d, n));
    if (std::isfinite(r)) radial.push_back(r);
    if (std::isfinite(h)) heights.push_back(h);
  }
  if (radial.size() < 32 || heights.size() < 32) return false;
  std::sort(radial.begin(), radial.end());
  std::sort(heights.begin(), heights.end());
  const double R = SortedQuantile(radial, 0.5), r05 = SortedQuantile(radial, 0.05), r01 = SortedQuantile(radial, 0.01),
               r95 = SortedQuantile(radial, 0.95), h95 = SortedQuantile(heights, 0.95);
  if (!std::isfinite(R) || R <= kShapeTiny || !std::isfinite(r05) || !std::isfinite(r95) || r95 <= r05) return false;
  const double tube = 0.5 * (r95 - r05);
  if (!std::isfinite(tube) || tube <= kShapeTiny) return false;
  // The ring must be wide against its tube, its inner edge must stay clear of the axis, and it
  // must not be much taller than the tube. R = 10 with r05 = 8 and r95 = 12 gives a tube of 2, a
  // ratio of 5 and an inner share of 0.8.
  if (!(R / tube > 1.2) || !(r05 / R > 0.22) || !(r01 / R > 0.12) || !(h95 / tube < 2.8)) return false;
  // The quantiles alone take a finely meshed box for a ring (its side faces
  // spread the radii like a tube): a ring's hole must be open, with at most
  // 1 % of the points within half the hole's radius of the axis.
  const double holeProbe = 0.5 * (R - tube);
  // The radii are sorted, so the position found is the number of points inside the probe. R = 10
  // with a tube of 2 probes out to 4. Points spread evenly over a flat disc pass the ratios above,
  // but nearly 3 % of them fall inside and the disc is refused.
  const size_t inHole = (size_t)(std::lower_bound(radial.begin(), radial.end(), holeProbe) - radial.begin());
  if ((double)inHole > kRingHoleShare * (double)radial.size()) return false;
  double s = std::max(kShapeTiny, tube + ShapeMargin(margin));
  // Limits the spheres so that a large margin cannot close the hole. With R = 10 and r01 = 8 the
  // limit is 5.6, which leaves 4.4 free around the axis.
  const double w = R - 0.55 * std::max(kShapeTiny, r01);
  if (std::isfinite(w) && w > kShapeTiny) s = std::min(s, w);
  if (!std::isfinite(s) || s <= 0) return false;
  // Neighbouring centres lie about 0.7 of a sphere's radius apart, so the spheres overlap. R = 10
  // and s = 2 ask for 62.8 / 1.4, rounded up to 45.
  const double wanted = std::ceil(2 * ON_PI * R / std::max(kShapeTiny, 0.7 * s));
  int sphereCount = std::isfinite(wanted) ? (int)std::clamp(wanted, 24.0, 128.0) : 128;
  // A coarse mesh gets fewer spheres, one per 10 points but at least 24: 300 points lower those 45
  // to 30.
  sphereCount = std::clamp(std::min(sphereCount, std::max(24, (int)(allPoints.size() / 10))), 24, 128);
  for (int j = 0; j < sphereCount; ++j) {
    const double theta = (double)j / sphereCount * 2 * ON_PI;
    shapes.push_back(MakeSphereShape(c + R * (std::cos(theta) * u + std::sin(theta) * v), s));
  }
  return !shapes.empty();
}

bool BuildConvexHullShape(const std::vector<ON_3dPoint>& points, double margin, CollisionShape& shape) {
  // Reset first, so a failed build leaves an empty shape instead of an earlier result.
  shape = CollisionShape();
  if (points.size() < 4) return false;
  const ON_BoundingBox box = ValidPointsBox(points);
  if (!box.IsValid()) return false;
  const double m = ShapeMargin(margin);
  std::vector<ON_3dPoint> welded;
  DistinctPointWelder welder(welded, std::max(kShapeTiny, 0.25 * m));
  for (const ON_3dPoint& p : points) welder.Add(p);
  if (welded.size() < 4) return false;
  ON_SimpleArray<ON_3dPoint> input;
  input.Reserve((int)welded.size());
  for (const ON_3dPoint& p : welded) input.Append(p);
  ON_SimpleArray<ON_PlaneEquation> equations;
  equations.Reserve(64);
  std::vector<ShapePlane> planes;
  if (ON_Get3dConvexHull(input, equations) > 3 && equations.Count() > 3) {
    for (int i = 0; i < equations.Count(); ++i) {
      const ON_PlaneEquation& e = equations[i];
      // Normal and offset are divided by the same length, which keeps the plane where it is and
      // makes normal . p + offset a true distance.
      const double len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
      if (!(len > 1e-12) || !std::isfinite(len)) continue;
      ShapePlane plane{ON_3dVector(e.x / len, e.y / len, e.z / len), e.d / len};
      if (plane.normal.IsValid() && std::isfinite(plane.offset)) planes.push_back(plane);
    }
  }
  // Flat or otherwise degenerate points give no usable hull; the faces of their box stand in.
  if (planes.size() < 4) BoxPlanes(box, planes);
  if (planes.empty()) return false;
  ON_3dVector sum(0, 0, 0);
  double count = 0;
  for (const ON_3dPoint& p : points)
    if (p.IsValid()) sum = sum + ON_3dVector(p.x, p.y, p.z), count += 1;
  // The mean of the points lies inside their hull, which is what the orientation test needs. The
  // box was valid, so at least one point was counted and the division is defined.
  OrientAndEnclosePlanes(planes, points, ON_3dPoint(sum.x / count, sum.y / count, sum.z / count));
  std::vector<ShapePlane> boxPlanes;
  BoxPlanes(box, boxPlanes);
  // The box's faces hold all the valid points too, so adding them cannot cut any off; they bound
  // the shape where a hull facet was dropped.
  planes.insert(planes.end(), boxPlanes.begin(), boxPlanes.end());
  if (m > 0)
    for (ShapePlane& plane : planes) plane.offset -= m;
  // The stored points stay without the margin; the planes and the radius include it.
  shape.points = std::move(welded);
  shape.planes = std::move(planes);
  shape.center = box.Center();
  shape.radius = std::max(0.0, 0.5 * box.Diagonal().Length() + m);
  shape.valid = !shape.points.empty() && shape.planes.size() >= 4;
  return shape.valid;
}

double HullSurfaceFraction(const std::vector<ON_3dPoint>& points, const CollisionShape& shape, double tolerance) {
  if (points.empty() || !shape.valid || shape.kind != CollisionShapeKind::Convex || shape.planes.empty()) return 0;
  const double t = std::isfinite(tolerance) && tolerance >= 0 ? tolerance : 0.0;
  // A point is near the surface when some plane's distance reaches -t: each
  // plane marks the points in its band, found through the tree, instead of
  // every point testing every plane.
  const PointSupportTree tree(points);
  // One flag per point, so a point near several planes, as at a corner, is counted once.
  std::vector<char> near(points.size(), 0);
  for (const ShapePlane& plane : shape.planes) {
    if (!plane.normal.IsValid() || !std::isfinite(plane.offset)) continue;
    // The condition normal . p + offset >= -t, rearranged to a threshold on normal . p alone,
    // which is what the tree can search.
    tree.ForEachAtLeast(plane.normal, -t - plane.offset, [&](int i) { near[(size_t)i] = 1; });
  }
  size_t counted = 0, nearCount = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!points[i].IsValid()) continue;
    ++counted;
    nearCount += near[i] ? 1 : 0;
  }
  return counted ? (double)nearCount / (double)counted : 0.0;
}

double OrientAndEnclosePlanes(std::vector<ShapePlane>& planes, const std::vector<ON_3dPoint>& points,
                              const ON_3dPoint& interiorPoint) {
  // Turns each plane so that the interior point is behind it, then moves it outward until no point
  // lies in front. Returns the largest move made, 0 when none was needed.
  if (planes.empty() || points.empty() || !interiorPoint.IsValid()) return 0;
  const PointSupportTree support(points);
  double result = 0;
  for (ShapePlane& plane : planes) {
    if (!plane.normal.IsValid()) continue;
    const double len = plane.normal.Length();
    if (!(len > 1e-12) || !std::isfinite(len)) continue;
    // The later steps treat offsets as distances, which holds for unit normals alone.
    if (std::fabs(len - 1) > 1e-6) {
      plane.normal = plane.normal * (1.0 / len);
      if (std::isfinite(plane.offset)) plane.offset /= len;
    }
    if (!std::isfinite(plane.offset)) plane.offset = 0;
    const double inner = Dot(plane.normal, interiorPoint) + plane.offset;
    if (std::isfinite(inner) && inner > 0) {
      // Normal and offset change sign together: the plane stays in place and just its outer side
      // is swapped.
      plane.normal = -plane.normal;
      plane.offset = -plane.offset;
    }
    // How far the farthest point sticks out. Normal +x with offset -1 and a point at x = 1.2 gives
    // 0.2, and the offset becomes -1.2. Without valid points this is -infinity and the plane is
    // left as it is.
    const double worst = support.Max(plane.normal) + plane.offset;
    if (std::isfinite(worst) && worst > 0) {
      plane.offset -= worst;
      result = std::max(result, worst);
    }
  }
  return std::isfinite(result) && result > 0 ? result : 0.0;
}

bool BoxPlanes(const ON_BoundingBox& box, std::vector<ShapePlane>& planes) {
  planes.clear();
  if (!box.IsValid()) return false;
  // A box reaching to x = 3 gives the normal (1, 0, 0) with offset -3, so x - 3 is at most 0
  // inside.
  planes = {{ON_3dVector(1, 0, 0), -box.m_max.x}, {ON_3dVector(-1, 0, 0), box.m_min.x},
            {ON_3dVector(0, 1, 0), -box.m_max.y}, {ON_3dVector(0, -1, 0), box.m_min.y},
            {ON_3dVector(0, 0, 1), -box.m_max.z}, {ON_3dVector(0, 0, -1), box.m_min.z}};
  return true;
}

ON_BoundingBox ClusterBounds(const std::vector<ON_3dPoint>& points, const std::vector<int>& indices) {
  ON_BoundingBox box = ON_BoundingBox::EmptyBoundingBox;
  for (int i : indices)
    if (i >= 0 && (size_t)i < points.size() && points[(size_t)i].IsValid()) box.Set(points[(size_t)i], true);
  return box;
}

// ---- small helpers ----

double SortedQuantile(const std::vector<double>& sortedValues, double q) {
  // Needs the values in ascending order. Interpolates between the two nearest: for 1, 2, 3, 4 and
  // q = 0.5 the position is 1.5 and the result 2.5. An empty list or a bad q gives 0, which the
  // fits then reject.
  if (sortedValues.empty() || !std::isfinite(q) || q < 0) return 0;
  q = std::min(q, 1.0);
  const size_t n = sortedValues.size();
  if (n == 1) return sortedValues[0];
  const double pos = (double)(n - 1) * q;
  const size_t i = (size_t)std::floor(pos), j = std::min(n - 1, i + 1);
  const double f = pos - (double)i, a = sortedValues[i], b = sortedValues[j];
  // If one neighbour is not finite the other is returned alone, as interpolating would spread the
  // bad value.
  if (std::isfinite(a) && std::isfinite(b)) return a + (b - a) * f;
  return std::isfinite(a) ? a : std::isfinite(b) ? b : 0.0;
}

CollisionShape MakeSphereShape(const ON_3dPoint& center, double radius) {
  CollisionShape shape;
  shape.kind = CollisionShapeKind::Sphere;
  shape.center = center;
  // NaN becomes 0. An infinite radius is stored as it is, but the next line marks the shape not
  // valid.
  shape.radius = std::isnan(radius) ? 0.0 : std::max(0.0, radius);
  shape.valid = center.IsValid() && std::isfinite(shape.radius) && shape.radius > 0;
  return shape;
}

std::uint32_t ObjectIdHash(const ON_UUID& objectId) {
  unsigned char bytes[16];
  // Bytes are taken by shifts, lowest first, rather than from memory, so the hash and the sampling
  // it seeds do not depend on the machine's byte order.
  for (int k = 0; k < 4; ++k) bytes[k] = (unsigned char)(objectId.Data1 >> (8 * k));
  for (int k = 0; k < 2; ++k) bytes[4 + k] = (unsigned char)(objectId.Data2 >> (8 * k));
  for (int k = 0; k < 2; ++k) bytes[6 + k] = (unsigned char)(objectId.Data3 >> (8 * k));
  for (int k = 0; k < 8; ++k) bytes[8 + k] = objectId.Data4[k];
  std::uint32_t hash = 2166136261u;
  for (unsigned char b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}
