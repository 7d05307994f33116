#pragma once
// Which object ids of each record kind play which part, for the queries,
// the rebind and the remap: each kind's row of the table says it.
#include "constraints/ConstraintKindTable.h"
#include "constraints/ConstraintRecords.h"

namespace KinematicConstraints {

// Calls visit(id) for each id of the record in the role, as a reference
// into the record (const for a const record); nil ids are the callers' to skip.
template <class R, class Visit>
void VisitRole(R& r, Role role, Visit&& visit) {
  KindOfRecord<R>::Roles(r, role, visit);
}

}  // namespace KinematicConstraints
