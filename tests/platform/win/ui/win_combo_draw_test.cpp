// An owner-drawn combo's measuring, field drawing and closed height, its
// drop-down width, GetComboBoxInfo, and a trackbar's fixed thumb length.
#include <gtest/gtest.h>

#include <vector>

#include "afxwin.h"

namespace {

constexpr UINT kComboId = 611;
constexpr UINT kBarId = 612;

// A parent that measures the combo's field at 20 pixels and records the
// items it is asked to draw.
class CComboHost : public CWnd {
 public:
  std::vector<int> measured;  // itemID of each WM_MEASUREITEM
  std::vector<DRAWITEMSTRUCT> drawn;

 protected:
  afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT item) {
    measured.push_back(static_cast<int>(item->itemID));
    item->itemHeight = 20;
  }
  afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT item) { drawn.push_back(*item); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CComboHost, CWnd)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

class ComboDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::DestroyAllWindows();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  }
  void TearDown() override { vorlane::win::DestroyAllWindows(); }
  CComboHost host;
};

TEST_F(ComboDrawTest, OwnerDrawnComboAsksItsParentForItsFieldAndDrawing) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           CRect(10, 10, 130, 230), &host, kComboId));
  EXPECT_EQ(host.measured, std::vector<int>{-1});
  // Closed, the combo is its field and border, whatever height it was given.
  CRect rect;
  combo.GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), 26);
  combo.MoveWindow(10, 10, 120, 300, TRUE);
  combo.GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), 26);

  combo.AddString(L"one");
  combo.AddString(L"two");
  combo.SetCurSel(1);
  host.drawn.clear();
  combo.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_EQ(host.drawn.size(), 1u);
  EXPECT_EQ(host.drawn[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_EQ(host.drawn[0].itemID, 1u);
  EXPECT_TRUE(host.drawn[0].itemState & ODS_COMBOBOXEDIT);

  // The field and the drop button that GetComboBoxInfo reports split the client area.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(::GetComboBoxInfo(combo.m_hWnd, &info));
  CRect client;
  combo.GetClientRect(&client);
  EXPECT_EQ(info.rcButton.right, client.right - 1);
  EXPECT_EQ(info.rcItem.right, info.rcButton.left);
  EXPECT_GT(info.rcButton.right - info.rcButton.left, 0);
  EXPECT_EQ(host.drawn[0].rcItem.right, info.rcItem.right);
  EXPECT_FALSE(::GetComboBoxInfo(host.m_hWnd, &info));
}

TEST_F(ComboDrawTest, DroppedWidthIsAtLeastTheCombo) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 120, 200), &host, kComboId));
  EXPECT_EQ(combo.SendMessage(CB_GETDROPPEDWIDTH), 120);
  EXPECT_EQ(combo.SendMessage(CB_SETDROPPEDWIDTH, 300), 300);
  EXPECT_EQ(combo.SendMessage(CB_GETDROPPEDWIDTH), 300);
  EXPECT_EQ(combo.SendMessage(CB_SETDROPPEDWIDTH, 50), 50);
  EXPECT_EQ(combo.SendMessage(CB_GETDROPPEDWIDTH), 120);
  EXPECT_EQ(combo.SendMessage(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(-1)), CB_ERR);
}

TEST_F(ComboDrawTest, FixedLengthThumbIsCentredAcrossTheChannel) {
  CSliderCtrl fixed, plain;
  ASSERT_TRUE(fixed.Create(WS_CHILD | WS_VISIBLE | TBS_FIXEDLENGTH, CRect(0, 0, 200, 30), &host, kBarId));
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 40, 200, 70), &host, kBarId + 1));
  for (CSliderCtrl* bar : {&fixed, &plain}) bar->SendMessage(TBM_SETTHUMBLENGTH, 10);
  CRect thumb;
  fixed.GetThumbRect(&thumb);
  EXPECT_EQ(thumb.top, 10);
  EXPECT_EQ(thumb.bottom, 20);
  EXPECT_EQ(fixed.SendMessage(TBM_GETTHUMBLENGTH), 10);
  plain.GetThumbRect(&thumb);
  EXPECT_EQ(thumb.Height(), 26);  // without the style the length is ignored
}

}  // namespace
