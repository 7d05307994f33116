#pragma once
// Inspector page of a path-follow (GD1) track: for now an empty page that remembers what it is
// bound to (a track id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CGD1TrackInspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2200 };
  explicit CGD1TrackInspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
};
