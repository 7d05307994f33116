#pragma once
// Helpers shared by the NURBS curve and surface code (not part of the API).
#include <vector>
#include "on_archive.h"
#include "on_point.h"
#include "on_xform.h"

namespace on_nurbs_detail {
bool AllFinite(const std::vector<double>& values);
// An empty list writes and reads nothing; ReadDoubles expects the stored count already in values.
bool WriteDoubles(ON_BinaryArchive& archive, const std::vector<double>& values);
bool ReadDoubles(ON_BinaryArchive& archive, std::vector<double>& values);

// One stored CV of a 3-dimensional curve, surface or cage: (x, y, z) or, when
// rational, the homogeneous (x*w, y*w, z*w, w).
bool LoadCV(const double* cv, bool rational, ON_3dPoint& point);  // false for weight 0
void LoadCV(const double* cv, bool rational, ON_4dPoint& point);
void StoreCV(double* cv, bool rational, const ON_3dPoint& point);  // weight 1 when rational
bool StoreCV(double* cv, bool rational, const ON_4dPoint& point);  // false for w 0 on a non-rational CV

// True when the transform's bottom row is not (0, 0, 0, 1): non-rational
// geometry must become rational before it can follow such a transform.
bool IsPerspective(const ON_Xform& xform);
// Applies the 4x4 transform to every stored CV (cvSize doubles each) in
// homogeneous form; a non-rational CV is divided back by the new weight.
void TransformCVs(std::vector<double>& cvs, size_t cvSize, bool rational, const ON_Xform& xform);
}  // namespace on_nurbs_detail
