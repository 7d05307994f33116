#pragma once
// Inspector page of a relax-mesh clip: for now an empty page that remembers what it is
// bound to (a object id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CRelaxMeshInspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2201 };
  explicit CRelaxMeshInspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
  // This page's name for re-reading its texts in the current UI language.
  void ApplyLocalizedTexts() { ApplyLanguage(); }
};
