#pragma once
// Inspector page of a Curl1 controller clip: for now an empty page that remembers what it is
// bound to (a clip id); its controls come with its own panel.
#include "widgets/InspectorPageStandIn.h"

class CCurl1InspectorDialog : public CInspectorPageStandIn {
 public:
  enum { IDD = 2205 };
  explicit CCurl1InspectorDialog(CWnd* parent = nullptr) : CInspectorPageStandIn(IDD, parent) {}
  // This page's name for re-reading its texts in the current UI language.
  void ApplyLocalizedTexts() { ApplyLanguage(); }
};
