// The convex hull of a point set, by quickhull: start from a tetrahedron of
// extreme points, give every other point to one face it lies outside of, and
// grow the hull by the farthest point of a face until no point is outside.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "on_array.h"
#include "on_plane.h"

namespace {

struct HullFace {
  int v[3];
  ON_3dVector normal;  // unit, outward
  double offset = 0;   // normal . p + offset = 0 on the face
  std::vector<int> outside;
  bool alive = true;
};

class QuickHull3 {
 public:
  QuickHull3(const std::vector<ON_3dPoint>& points, double tolerance) : m_p(points), m_eps(tolerance) {}

  bool Build() {
    if (!Seed()) return false;
    // Each step removes one outside point for good, so the loop is bounded.
    for (size_t guard = 0; guard <= m_p.size() + 1; ++guard) {
      int face = -1;
      for (int f = m_next; f < (int)m_faces.size(); ++f)
        if (m_faces[(size_t)f].alive && !m_faces[(size_t)f].outside.empty()) {
          face = f;
          break;
        }
      if (face < 0) return true;
      m_next = face;  // faces before it have no outside points, and only new faces get any
      if (!AddPoint(face)) return false;
    }
    return false;
  }

  void Planes(ON_SimpleArray<ON_PlaneEquation>& hull) const {
    for (const HullFace& f : m_faces)
      if (f.alive) hull.Append(ON_PlaneEquation{f.normal.x, f.normal.y, f.normal.z, f.offset});
  }

 private:
  double Distance(const HullFace& f, int i) const {
    const ON_3dPoint& p = m_p[(size_t)i];
    return f.normal.x * p.x + f.normal.y * p.y + f.normal.z * p.z + f.offset;
  }
  static std::uint64_t EdgeKey(int a, int b) { return (std::uint64_t)(std::uint32_t)a << 32 | (std::uint32_t)b; }

  bool MakeFace(int a, int b, int c, int& index) {
    HullFace f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    const ON_3dPoint &pa = m_p[(size_t)a], &pb = m_p[(size_t)b], &pc = m_p[(size_t)c];
    f.normal = ON_CrossProduct(pb - pa, pc - pa);
    if (!f.normal.Unitize()) return false;
    f.offset = -(f.normal.x * pa.x + f.normal.y * pa.y + f.normal.z * pa.z);
    index = (int)m_faces.size();
    for (int k = 0; k < 3; ++k) {
      // A directed edge belongs to one face only; a second owner means the
      // surface folded over itself through rounding.
      if (!m_edges.emplace(EdgeKey(f.v[k], f.v[(k + 1) % 3]), index).second) return false;
    }
    m_faces.push_back(std::move(f));
    return true;
  }

  void Assign(const std::vector<int>& points, const std::vector<int>& faces) {
    for (int i : points)
      for (int f : faces)
        if (Distance(m_faces[(size_t)f], i) > m_eps) {
          m_faces[(size_t)f].outside.push_back(i);
          break;
        }
  }

  bool Seed() {
    const int n = (int)m_p.size();
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int i = 1; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        if (m_p[(size_t)i][k] < m_p[(size_t)lo[k]][k]) lo[k] = i;
        if (m_p[(size_t)i][k] > m_p[(size_t)hi[k]][k]) hi[k] = i;
      }
    int a = lo[0], b = hi[0];
    double best = -1;
    for (int k = 0; k < 3; ++k) {
      const double d = (m_p[(size_t)hi[k]] - m_p[(size_t)lo[k]]).Length();
      if (d > best) best = d, a = lo[k], b = hi[k];
    }
    if (!(best > m_eps)) return false;
    const ON_3dVector ab = m_p[(size_t)b] - m_p[(size_t)a];
    int c = -1;
    best = 0;
    for (int i = 0; i < n; ++i) {
      const double d = ON_CrossProduct(ab, m_p[(size_t)i] - m_p[(size_t)a]).Length() / ab.Length();
      if (d > best) best = d, c = i;
    }
    if (c < 0 || !(best > m_eps)) return false;
    ON_3dVector normal = ON_CrossProduct(ab, m_p[(size_t)c] - m_p[(size_t)a]);
    if (!normal.Unitize()) return false;
    int d4 = -1;
    best = 0;
    for (int i = 0; i < n; ++i) {
      const double d = std::fabs(ON_DotProduct(normal, m_p[(size_t)i] - m_p[(size_t)a]));
      if (d > best) best = d, d4 = i;
    }
    if (d4 < 0 || !(best > m_eps)) return false;
    // Orient the base triangle away from the fourth point.
    if (ON_DotProduct(normal, m_p[(size_t)d4] - m_p[(size_t)a]) > 0) std::swap(b, c);
    const int tri[4][3] = {{a, b, c}, {a, d4, b}, {b, d4, c}, {c, d4, a}};
    std::vector<int> faces;
    for (const auto& t : tri) {
      int index = -1;
      if (!MakeFace(t[0], t[1], t[2], index)) return false;
      faces.push_back(index);
    }
    std::vector<int> rest;
    for (int i = 0; i < n; ++i)
      if (i != a && i != b && i != c && i != d4) rest.push_back(i);
    Assign(rest, faces);
    return true;
  }

  bool AddPoint(int start) {
    HullFace& first = m_faces[(size_t)start];
    int eye = first.outside[0];
    double far = Distance(first, eye);
    for (int i : first.outside)
      if (Distance(first, i) > far) far = Distance(first, i), eye = i;
    // The faces the eye sees, grown from the start face over shared edges.
    std::vector<int> visible{start}, stack{start};
    std::vector<char> seen(m_faces.size(), 0);
    seen[(size_t)start] = 1;
    std::vector<std::pair<int, int>> horizon;
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      for (int k = 0; k < 3; ++k) {
        const int u = m_faces[(size_t)f].v[k], w = m_faces[(size_t)f].v[(k + 1) % 3];
        const auto across = m_edges.find(EdgeKey(w, u));
        if (across == m_edges.end()) return false;
        const int g = across->second;
        if (seen[(size_t)g]) continue;
        if (Distance(m_faces[(size_t)g], eye) > m_eps) {
          seen[(size_t)g] = 1;
          visible.push_back(g);
          stack.push_back(g);
        }
      }
    }
    for (int f : visible)
      for (int k = 0; k < 3; ++k) {
        const int u = m_faces[(size_t)f].v[k], w = m_faces[(size_t)f].v[(k + 1) % 3];
        const int g = m_edges.find(EdgeKey(w, u))->second;
        if (!seen[(size_t)g]) horizon.emplace_back(u, w);
      }
    std::vector<int> orphans;
    for (int f : visible) {
      HullFace& face = m_faces[(size_t)f];
      face.alive = false;
      for (int i : face.outside)
        if (i != eye) orphans.push_back(i);
      std::vector<int>().swap(face.outside);
      for (int k = 0; k < 3; ++k) m_edges.erase(EdgeKey(face.v[k], face.v[(k + 1) % 3]));
    }
    std::vector<int> added;
    for (const auto& [u, w] : horizon) {
      int index = -1;
      if (!MakeFace(u, w, eye, index)) return false;
      added.push_back(index);
    }
    Assign(orphans, added);
    return true;
  }

  const std::vector<ON_3dPoint>& m_p;
  double m_eps;
  std::vector<HullFace> m_faces;
  std::unordered_map<std::uint64_t, int> m_edges;  // directed edge -> its face
  int m_next = 0;
};

}  // namespace

int ON_Get3dConvexHull(const ON_SimpleArray<ON_3dPoint>& points, ON_SimpleArray<ON_PlaneEquation>& hull) {
  hull.Empty();
  if (points.Count() > ON_3dConvexHullMaxPoints) return 0;
  std::vector<ON_3dPoint> valid;
  double scale = 0;
  for (int i = 0; i < points.Count(); ++i)
    if (points[i].IsValid()) {
      valid.push_back(points[i]);
      scale = std::fmax(scale, std::fabs(points[i].x) + std::fabs(points[i].y) + std::fabs(points[i].z));
    }
  if (valid.size() < 4 || !std::isfinite(scale)) return 0;
  // Points closer to a face than the rounding of its plane count as on it.
  const double tolerance = 1e-10 * scale + 1e-300;
  QuickHull3 builder(valid, tolerance);
  if (!builder.Build()) return 0;
  builder.Planes(hull);
  return hull.Count();
}
