#pragma once
// Which document the plug-in's pages show. The one animation manager serves
// whichever document is active, so a page bound to a clip, track or object
// is bound to that document only while both the active document and the
// animation it holds stay the same. The generation moves whenever the
// animation is replaced as a whole (a document read, a new document, an undo
// or redo that puts back or takes out clips and tracks); with the active
// document's serial number it makes the binding a page compares before
// every edit, and the shell's signal to bind every open page again.
#include <cstdint>

struct DocumentBinding {
  std::uint64_t generation = 0;
  // The active document's runtime serial number; 0 without one.
  unsigned int documentSerial = 0;
  bool operator==(const DocumentBinding&) const = default;
};

// The binding a page bound now would hold.
DocumentBinding CurrentDocumentBinding();
// Called by whatever replaces the animation the pages bind to.
void AdvanceDocumentGeneration();
