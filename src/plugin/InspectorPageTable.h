#pragma once
// The shell's inspector page table: one row per page (common/InspectorPages.h
// holds its id and traits), with the factory that creates the page as a
// content of a dock bar from its own dialog template. The inspector dock bar
// and the Tools panel create their pages by walking it, in id order.
#include "common/InspectorPages.h"

class CPlugInDockBar;
class CInspectorPageStandIn;

namespace vorlane::plugin {

struct InspectorPageRow {
  const InspectorPageTraits* traits;
  // The page's dialog template.
  unsigned templateId;
  // Creates the page, hidden, as a content of the dock bar (which owns it);
  // null when its window could not be made.
  CInspectorPageStandIn* (*create)(CPlugInDockBar& dockBar);
};

// The row of a page; null for None or an id outside the table.
const InspectorPageRow* InspectorPageRowOf(int page);

}  // namespace vorlane::plugin
