#pragma once
// Inspector page of a rotation (XZ1) track: for now an empty page that remembers what it is
// bound to (a track id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CXZ1TrackInspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2203 };
  explicit CXZ1TrackInspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
};
