#pragma once
// The constraints dock bar. For now an empty frame: the constraints panel it
// will host comes with the constraint commands.
#include "rh_ui.h"

class CConstraintsDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CConstraintsDockBar)
 public:
  CConstraintsDockBar() = default;
  ~CConstraintsDockBar() override;

  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;

  static const ON_UUID kTabId;

 protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};
