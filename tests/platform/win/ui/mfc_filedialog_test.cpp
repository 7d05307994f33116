// The open and save file dialogs answered from the host's queue: typed names
// resolved as the real dialog resolves them, refusals that keep the dialog
// open for the next answer, the overwrite confirmation and Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../win_test_support.h"
#include "afxwin.h"

namespace {

using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

// Runs the open and save dialogs without a user: each test queues the names and button answers,
// starts the dialog and checks its result, the paths it reports and the echoed lines. A refused
// name makes the dialog take the next queued answer, and an empty queue ends it as a cancel, so
// the order and number of answers decide the outcome. The fixture supplies a scratch folder
// holding song.mp3 and collects the echo.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorlane::win::ClearUiAnswers();
    vorlane::win::SetUiEchoSink([this](const std::wstring& line) { echo.push_back(line); });
    WriteBytes(folder.Path() / "song.mp3", "ID3");
  }
  // The sink captures this and has to be gone before the fixture is; leftover answers would
  // otherwise be taken by a later dialog.
  void TearDown() override {
    vorlane::win::SetUiEchoSink(nullptr);
    vorlane::win::ClearUiAnswers();
  }
  // Answers are taken in the order listed, including those meant for a confirmation question.
  void Queue(std::initializer_list<std::wstring> answers) {
    for (const std::wstring& a : answers) vorlane::win::QueueUiAnswer(a);
  }
  ScratchFolder folder;
  std::vector<std::wstring> echo;
};

struct OpenCase {
  const char* what;
  std::vector<std::wstring> answers;  // "@" stands for the scratch folder
  INT_PTR expected;
  std::wstring expectedName;  // the chosen file's name when IDOK
  // Shows that the dialog stops reading once it is settled: after cANCEL the song.mp3 answer is
  // still queued, so one is left.
  int answersLeft;
};

TEST_F(FileDialogTest, OpenTakesAnExistingFileAndRefusesTheRest) {
  const std::vector<OpenCase> cases = {
      {"absolute path", {L"@/song.mp3"}, IDOK, L"song.mp3", 0},
      {"relative to the initial folder", {L"song.mp3"}, IDOK, L"song.mp3", 0},
      {"dot segments resolved", {L"@/sub/../song.mp3"}, IDOK, L"song.mp3", 0},
      {"missing file refused, next answer taken", {L"@/none.mp3", L"@/song.mp3"}, IDOK, L"song.mp3", 0},
      {"a folder is refused", {L"@", L"Cancel"}, IDCANCEL, L"", 0},
      {"cancel, any case", {L"cANCEL", L"@/song.mp3"}, IDCANCEL, L"", 1},
      {"no answer cancels", {}, IDCANCEL, L"", 0},
      {"only refused answers cancel", {L"@/none.mp3"}, IDCANCEL, L"", 0},
  };
  const std::wstring base = folder.Wide();
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The row that cancels early leaves an answer behind, which the next row would otherwise
    // receive.
    vorlane::win::ClearUiAnswers();
    for (std::wstring a : c.answers) {
      // The loop copies each answer so it can be changed: "@/song.mp3" becomes the folder followed
      // by "/song.mp3", and a lone "@" becomes the folder itself.
      if (!a.empty() && a[0] == L'@') a = base + a.substr(1);
      vorlane::win::QueueUiAnswer(a);
    }
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       L"Media Files (*.mp3)|*.mp3|All Files (*.*)|*.*||");
    // Stores a pointer, not a copy, so base must outlive DoModal.
    dialog.m_ofn.lpstrInitialDir = base.c_str();
    EXPECT_EQ(dialog.DoModal(), c.expected);
    EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), c.answersLeft);
    if (c.expected == IDOK) {
      EXPECT_EQ(std::wstring(dialog.GetPathName()), base + L"/" + c.expectedName);
      EXPECT_EQ(std::wstring(dialog.GetFileName()), c.expectedName);
      EXPECT_EQ(std::wstring(dialog.GetFolderPath()), base);
    }
  }
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndSplitsThePath) {
  // The name has no extension, so the dialog appends the default: "take 2" becomes "take 2.mp3".
  Queue({folder.Wide("take 2")});
  CFileDialog dialog(FALSE, L"mp3", L"Vorlane.mp3", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     L"MP3 (*.mp3)|*.mp3||");
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::wstring(dialog.GetPathName()), folder.Wide("take 2.mp3"));
  // The title is the file name without its extension.
  EXPECT_EQ(std::wstring(dialog.GetFileTitle()), L"take 2");
  EXPECT_EQ(std::wstring(dialog.GetFileExt()), L"mp3");
  ASSERT_FALSE(echo.empty());
  EXPECT_EQ(echo.back(), L"File dialog \"Save As\": " + folder.Wide("take 2.mp3") + L" -> OK");
}

TEST_F(FileDialogTest, SaveRefusesAMissingFolderAndConfirmsAnOverwrite) {
  const DWORD flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  {
    // The overwrite question defaults to No: an unanswered one keeps the file
    // and the dialog then takes the next answer.
    Queue({folder.Wide("missing/out.mp3"), folder.Wide("song.mp3"), L"No", folder.Wide("song.mp3")});
    CFileDialog dialog(FALSE, L"mp3", nullptr, flags);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One line per step: the missing folder is refused, the first overwrite gets the queued No,
    // the second finds the queue empty and falls back to No, and with nothing left the dialog
    // cancels.
    ASSERT_EQ(echo.size(), 4u);
    EXPECT_NE(echo[0].find(L"refused (folder not found)"), std::wstring::npos) << echo[0];
    EXPECT_NE(echo[1].find(L"song.mp3 already exists."), std::wstring::npos) << echo[1];
    EXPECT_NE(echo[1].find(L"-> No"), std::wstring::npos) << echo[1];
    EXPECT_NE(echo[2].find(L"-> No"), std::wstring::npos) << echo[2];  // the default
    EXPECT_EQ(echo[3], L"File dialog \"Save As\": Cancel");
  }
  // The block above used up its four answers, so Yes is read as the reply to the overwrite
  // question.
  Queue({folder.Wide("song.mp3"), L"Yes"});
  CFileDialog dialog(FALSE, L"mp3", nullptr, flags);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::wstring(dialog.GetPathName()), folder.Wide("song.mp3"));
}

TEST_F(FileDialogTest, APathLongerThanTheBufferFailsWithTheReason) {
  Queue({folder.Wide("song.mp3")});
  // Too short even for the bare name: song.mp3 has eight characters and needs a ninth place for
  // the terminator.
  wchar_t small[8] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = small;
  // Counted in characters, not bytes, and must match the size of the array.
  ofn.nMaxFile = 8;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  Queue({L"Cancel"});
  // Cancel returns FALSE just as a failure does; the extended error tells them apart, being zero
  // here and no longer the earlier buffer error.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

}  // namespace
