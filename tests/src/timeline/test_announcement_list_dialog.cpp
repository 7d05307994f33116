// The announcement list: rows in the vector's order with the read prefix,
// View, double-click and Close, the layout, and the language message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "platform/win/win_test_support.h"
#include "resources/EmbeddedResources.h"
#include "support/page_driver.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/AnnouncementListDialog.h"
#include "win_ui.h"

namespace {

// Drives CAnnouncementListDialog over four entries that pair titled and untitled with read and
// unread. Two tests create the dialog modeless, question its child controls through window
// messages and destroy it themselves. The other runs it modally, so its answers have to be queued
// before DoModal blocks. The dialog is handed a pointer to the vector, which therefore has to
// outlive it. The language test also changes a process-wide singleton and puts it back at the end.
AnnouncementInfo ListEntry(const wchar_t* title, bool read) {
  AnnouncementInfo info;
  info.announcement_id = 1;
  info.title = title;
  info.is_read = read;
  return info;
}

class AnnouncementListDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Dialog templates are looked up through the resource handle, so it has to be set before a
    // test calls Create or DoModal.
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    // All four entries share the same id, so the tests can tell rows apart only by position and
    // text.
    entries = {ListEntry(L"Spring release", false), ListEntry(L"Maintenance", true), ListEntry(L"", false),
               ListEntry(L"", true)};
  }
  // Reads the text back from the list box itself, so the result is what the user sees, in display
  // order. LB_GETTEXT takes no buffer size: a row must fit in 255 characters plus the terminator.
  static std::vector<std::wstring> Rows(CWnd& dialog) {
    std::vector<std::wstring> rows;
    CWnd* list = dialog.GetDlgItem(CAnnouncementListDialog::kListId);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    return rows;
  }
  static int Selected(CWnd& dialog) {
    return static_cast<int>(dialog.GetDlgItem(CAnnouncementListDialog::kListId)->SendMessage(LB_GETCURSEL));
  }

  std::vector<AnnouncementInfo> entries;
};

}  // namespace

TEST_F(AnnouncementListDialogTest, RowsKeepTheOrderAndMarkReadOnes) {
  CAnnouncementListDialog dialog(&entries, &host);
  ASSERT_TRUE(dialog.Create(CAnnouncementListDialog::IDD, &host));
  EXPECT_EQ(Rows(dialog), (std::vector<std::wstring>{L"Spring release", L"[Read] Maintenance", L"(Untitled)",
                                                     L"[Read] (Untitled)"}));
  EXPECT_EQ(Selected(dialog), 0);
  // Row 0 is highlighted, yet no choice is reported: the index stays -1 until the dialog ends with
  // a row chosen.
  EXPECT_EQ(dialog.GetSelectedIndex(), -1);
  // Both windows of the announcements carry the plug-in's icon, one shared copy.
  CAnnouncementDialog announcement(AnnouncementInfo(), nullptr, &host, false);
  ASSERT_TRUE(announcement.Create(CAnnouncementDialog::IDD, &host));
  EXPECT_NE(dialog.GetIcon(TRUE), nullptr);
  EXPECT_NE(dialog.GetIcon(FALSE), nullptr);
  EXPECT_EQ(dialog.GetIcon(TRUE), announcement.GetIcon(TRUE));
  announcement.DestroyWindow();
  // The list fills the window above the two buttons, View left of Close.
  CRect client, list, view, close;
  dialog.GetClientRect(&client);
  // GetWindowRect answers in screen coordinates; converting them lets each box be compared with
  // the client rectangle and with its neighbours.
  auto place = [&](int id, CRect& box) {
    dialog.GetDlgItem(id)->GetWindowRect(&box);
    dialog.ScreenToClient(&box);
  };
  place(CAnnouncementListDialog::kListId, list);
  place(IDOK, view);
  place(IDCANCEL, close);
  EXPECT_EQ(list.left, 10);
  EXPECT_EQ(list.right, client.right - 10);
  EXPECT_EQ(close.right, client.right - 10);
  EXPECT_EQ(view.right + 10, close.left);
  EXPECT_EQ(close.bottom, client.bottom - 10);
  EXPECT_EQ(list.bottom + 10, view.top);
  dialog.DestroyWindow();
}

TEST_F(AnnouncementListDialogTest, HowTheListEnds) {
  struct Case {
    std::vector<const wchar_t*> answers;
    bool empty;
    INT_PTR result;
    int index;
  };
  // Row numbers count from 0. The answer "1" is the numeric value of IDOK, so it ends the dialog
  // as View does, with the row selected before it.
  for (const Case& c : {Case{{L"dblclick:2"}, false, IDOK, 2}, Case{{L"View"}, false, IDOK, 0},
                        Case{{L"select:3", L"1"}, false, IDOK, 3}, Case{{L"select:1", L"Close"}, false, IDCANCEL, -1},
                        Case{{L"escape"}, false, IDCANCEL, -1}, Case{{L"close"}, false, IDCANCEL, -1},
                        // Nothing to view: View does nothing, only Close ends it.
                        Case{{L"View", L"Close"}, true, IDCANCEL, -1}}) {
    // The fixture's echo is shared by all cases, so it is emptied to keep one case's lines out of
    // the next.
    echo.clear();
    for (const wchar_t* answer : c.answers) vorlane::win::QueueUiAnswer(answer);
    const std::vector<AnnouncementInfo> none;
    CAnnouncementListDialog dialog(c.empty ? &none : &entries, &host);
    const std::string label = vorlane::win::ToUtf8(c.answers[0]);
    EXPECT_EQ(dialog.DoModal(), c.result) << label;
    EXPECT_EQ(dialog.GetSelectedIndex(), c.index) << label;
    // Nothing may be left over, or it would feed the next case. For the empty list this also shows
    // that View did not end the dialog, since Close was still consumed.
    EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0) << label;
    EXPECT_NE(echo.back(), L"Dialog \"Announcements\": closed") << label;
  }
}

TEST_F(AnnouncementListDialogTest, TheLanguageMessageRetranslatesAndSelectsTheFirstRowAgain) {
  vorlane::win::test::ScratchFolder folder;
  const std::filesystem::path lang = folder.Path() / "plugin" / "lang";
  std::filesystem::create_directories(lang);
  vorlane::win::test::WriteBytes(lang / "en.ini", "[meta]\ncode=en\nname=English\n[strings]\n");
  // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
  // the "e" of "en" would be swallowed. The escaped bytes are UTF-8.
  vorlane::win::test::WriteBytes(lang / "de.ini",
                                 "[meta]\ncode=de\nname=Deutsch\n[strings]\n"
                                 "ui.ann.caption.list=Mitteilungen\nui.ann.btn.view=Anzeigen\n"
                                 "ui.common.close=Schlie\xC3\x9F" "en\nui.ann.list.read_prefix=\xE3\x80\x90Gelesen\xE3\x80\x91\n"
                                 "ui.common.untitled=(Ohne Titel)\n");
  Localization& localization = Localization::Instance();
  localization.Initialize((folder.Path() / "plugin").wstring());
  CAnnouncementListDialog dialog(&entries, &host);
  ASSERT_TRUE(dialog.Create(CAnnouncementListDialog::IDD, &host));
  // Moves the selection off row 0, so that finding it there later proves the message reset it.
  dialog.GetDlgItem(CAnnouncementListDialog::kListId)->SendMessage(LB_SETCURSEL, 2);
  ASSERT_TRUE(localization.SetLanguage(L"de"));
  // SendMessage returns only after the handler has run, so the texts can be read straight away.
  EXPECT_EQ(dialog.SendMessage(WM_TMN_LANGUAGE_CHANGED), 0);
  CString text;
  dialog.GetWindowText(text);
  EXPECT_EQ(std::wstring(text.GetString()), L"Mitteilungen");
  dialog.GetDlgItemText(IDOK, text);
  EXPECT_EQ(std::wstring(text.GetString()), L"Anzeigen");
  dialog.GetDlgItemText(IDCANCEL, text);
  EXPECT_EQ(std::wstring(text.GetString()), L"Schlie\u00DFen");
  // Titles are data and stay as they were; only the prefix and the placeholder for an empty title
  // are translated.
  EXPECT_EQ(Rows(dialog), (std::vector<std::wstring>{L"Spring release", L"\u3010Gelesen\u3011Maintenance",
                                                     L"(Ohne Titel)", L"\u3010Gelesen\u3011(Ohne Titel)"}));
  EXPECT_EQ(Selected(dialog), 0);
  dialog.DestroyWindow();
  // The singleton outlives this test, so the language is put back while the scratch folder still
  // exists.
  ASSERT_TRUE(localization.SetLanguage(L"en"));
  localization.Initialize(ON_wString());
}
