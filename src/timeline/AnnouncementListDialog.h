#pragma once
// The list of current announcements: one row per announcement in the order
// given, read ones marked, and the index of the row the user confirms. The
// caller shows and acknowledges the chosen announcement. UI thread.
#include <vector>

#include "afxwin.h"
#include "net/AnnouncementRecords.h"
#include "rh_ui.h"

class CAnnouncementListDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2111 };
  enum : int { kListId = 3224 };

  // The vector is not copied and must outlive the dialog.
  CAnnouncementListDialog(const std::vector<AnnouncementInfo>* announcements, CWnd* parent);
  ~CAnnouncementListDialog() override;

  BOOL OnInitDialog() override;
  // View, Enter or a double-click: confirms the selected row (nothing
  // without one).
  void OnOK() override;

  // The confirmed row, an index into the vector; -1 when none was confirmed.
  int GetSelectedIndex() const { return m_selectedIndex; }
  // Applies the localized texts and refills the rows.
  void UpdateUiTexts();
  // Rebuilds the rows and selects the first.
  void FillList();
  // The text of one row: the title ("(Untitled)" when empty), with the
  // read prefix in front for a read announcement.
  static ON_wString RowText(const AnnouncementInfo& announcement);

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg void OnListDoubleClick();
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);

 private:
  const std::vector<AnnouncementInfo>* m_announcements = nullptr;
  CListBox m_list;
  int m_selectedIndex = -1;
};
