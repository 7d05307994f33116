/*
 * Finds a kind's name by comparing the given type number with that of each table row.
 */
#include "constraints/ConstraintKindTable.h"

namespace KinematicConstraints {

const wchar_t* ConstraintKindName(KinematicConstraintType type) {
  const wchar_t* name = nullptr;
  ConstraintKinds::ForEach([&](auto kind) {
    if (decltype(kind)::kType == type) name = decltype(kind)::kName;
  });
  return name;
}

}  // namespace KinematicConstraints
