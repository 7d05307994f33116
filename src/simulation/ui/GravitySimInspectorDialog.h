#pragma once
// Inspector page of a gravity-simulation clip: for now an empty page that remembers what it is
// bound to (a object id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CGravitySimInspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2202 };
  explicit CGravitySimInspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
  // This page's name for re-reading its texts in the current UI language.
  void ApplyLocalizedTexts() { ApplyLanguage(); }
};
