#pragma once
// Inspector page of a speed curve: for now an empty page that remembers what it is
// bound to (a clip id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CSpeedCurveInspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2204 };
  explicit CSpeedCurveInspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
};
