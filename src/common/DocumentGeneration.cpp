#include "common/DocumentGeneration.h"

#include <atomic>

#include "rh_app.h"
#include "rh_doc.h"

namespace {
// Pages and the manager live on the UI thread; atomic only so that a worker's read is defined.
std::atomic<std::uint64_t> g_generation{0};
}  // namespace

DocumentBinding CurrentDocumentBinding() {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  return {g_generation.load(std::memory_order_relaxed), doc ? doc->RuntimeSerialNumber() : 0u};
}

void AdvanceDocumentGeneration() { g_generation.fetch_add(1, std::memory_order_relaxed); }
