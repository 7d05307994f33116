/*
 * Builds a constant table that ties each inspector page id to its traits, dialog template and
 * factory, and looks rows up by id. Template and factory come from the same dialog class, so they
 * cannot disagree. The lookup indexes directly, which relies on the compile-time order check.
 */
#include "plugin/InspectorPageTable.h"

#include "deform_ui/Curl1InspectorDialog.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "panels/XZ1TrackInspectorDialog.h"
#include "simulation_ui/GravitySimInspectorDialog.h"
#include "simulation_ui/RelaxMeshInspectorDialog.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/PlugInDockBar.h"

namespace vorlane::plugin {
namespace {

template <class Page>
CInspectorPageStandIn* AddPage(CPlugInDockBar& dockBar) {
  return dockBar.AddContent<Page>(Page::IDD, true);
}

template <class Page>
constexpr InspectorPageRow Row(InspectorPages::Id page) {
  return {&kInspectorPageTraits[page], Page::IDD, &AddPage<Page>};
}

// In id order.
constexpr InspectorPageRow kRows[InspectorPages::Count] = {
    Row<CGD1TrackInspectorDialog>(InspectorPages::GD1),
    Row<CXZ1TrackInspectorDialog>(InspectorPages::XZ1),
    Row<CRelaxMeshInspectorDialog>(InspectorPages::Relax),
    Row<CGravitySimInspectorDialog>(InspectorPages::Gravity),
    Row<CSpeedCurveInspectorDialog>(InspectorPages::SpeedCurve),
    Row<CCurl1InspectorDialog>(InspectorPages::Curl1),
};

// With the first two rows swapped, kRows[0] would carry the traits of XZ1, whose id is not 0, and
// the build would stop.
static_assert(
    [] {
      for (int page = 0; page < InspectorPages::Count; ++page)
        if (kRows[page].traits->id != page) return false;
      return true;
    }(),
    "the rows are in id order");

}  // namespace

const InspectorPageRow* InspectorPageRowOf(int page) { return IsInspectorPage(page) ? &kRows[page] : nullptr; }

}  // namespace vorlane::plugin
