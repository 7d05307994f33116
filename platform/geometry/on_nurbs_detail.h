#pragma once
// Helpers shared by the NURBS curve and surface code (not part of the API).
#include <vector>
#include "on_archive.h"

namespace on_nurbs_detail {
bool AllFinite(const std::vector<double>& values);
// An empty list writes and reads nothing; ReadDoubles expects the stored count already in values.
bool WriteDoubles(ON_BinaryArchive& archive, const std::vector<double>& values);
bool ReadDoubles(ON_BinaryArchive& archive, std::vector<double>& values);
}  // namespace on_nurbs_detail
