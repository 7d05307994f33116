#pragma once
// Which Curl controllers show handles, derived from the document for the
// widget's draw and never stored: the live controllers in document order,
// less those that only hidden objects stack (a controller no object stacks
// shows its handles). Rebuilding walks every object of the document, so the
// index is kept between draws and marked stale by a watcher on the object
// events that can change it: an object added, deleted, undeleted or replaced
// and an attribute change, each only when it touches a controller marker, a
// control stack or the hidden state of an object that has one. Without its
// watcher (the widget is off) every use rebuilds.
#include <vector>

#include "rhinoSdk.h"

class CurlControllerIndex {
 public:
  // The shown controllers of the document, rebuilt first when stale or built for another document.
  const std::vector<ON_UUID>& ShownControllers(CRhinoDoc& doc);
  void MarkStale() { m_stale = true; }
  // Watches the documents' object events while on.
  void Watch(bool on);
  // How often the index was built (for tests and benchmarks).
  unsigned int BuildCount() const { return m_buildCount; }

 private:
  class Watcher;
  void Rebuild(CRhinoDoc& doc);

  std::vector<ON_UUID> m_shown;
  unsigned int m_docSerial = 0;
  unsigned int m_buildCount = 0;
  bool m_stale = true;
  bool m_watched = false;
};

// The widget's one index.
CurlControllerIndex& TheCurlControllerIndex();
