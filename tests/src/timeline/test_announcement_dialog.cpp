// The announcement window: colours, fonts and texts from the record, the
// three modes, the layout, the picture, the link, how it ends, and the
// language message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "platform/win/win_test_support.h"
#include "resources/EmbeddedResources.h"
#include "support/page_driver.h"
#include "net/UpdateDownload.h"
#include "timeline/AnnouncementDialog.h"
#include "win_ui.h"

namespace {

// A COLORREF holds red in its lowest byte, while the window pixels compared here hold it in the
// third, with alpha on top. RGB(0x4C, 0xAF, 0x50) becomes 0xFF4CAF50.
std::uint32_t AnnArgb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

std::vector<std::uint8_t> AnnFixture(const char* name) {
  std::ifstream in(std::string(VORLANE_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A picture of one colour.
std::shared_ptr<Gdiplus::Bitmap> AnnSolidPicture(int width, int height, COLORREF color) {
  auto bitmap = std::make_shared<Gdiplus::Bitmap>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->SetPixel(x, y, Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
  return bitmap;
}

// Tests look at the window in one of two ways. Open shows it modelessly and keeps it in the dialog
// member, where Place, FontOf and Pixel read it. For how it ends, a test queues its answers first
// and then runs a modal window of its own on the same host.
class AnnouncementDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
  }
  void TearDown() override {
    dialog.reset();
    WindowTest::TearDown();
  }
  // Opens the window modelessly, to look at it as it stands.
  CAnnouncementDialog& Open(const AnnouncementInfo& info, std::shared_ptr<Gdiplus::Bitmap> image = nullptr,
                            bool updateCheckMode = false) {
    // Tests call Open once per table row. The old window is destroyed while its object still
    // exists, and the assignment below then frees the object, so a reference returned by an
    // earlier Open must no longer be used.
    if (dialog && dialog->GetSafeHwnd()) dialog->DestroyWindow();
    dialog = std::make_unique<CAnnouncementDialog>(info, std::move(image), &host, updateCheckMode);
    EXPECT_TRUE(dialog->Create(CAnnouncementDialog::IDD, &host));
    Drive(dialog.get());
    dialog->ShowWindow(SW_SHOW);
    return *dialog;
  }
  // Gives the control's box in client coordinates, the ones Pixel and GetClientRect use, so boxes
  // and pixels can be compared directly. It serves for hidden controls too, but the control must
  // exist.
  CRect Place(int id) const {
    CRect box;
    dialog->GetDlgItem(id)->GetWindowRect(&box);
    dialog->ScreenToClient(&box);
    return box;
  }
  LOGFONTW FontOf(int id) const {
    // Starts zeroed because WM_GETFONT answers null for a control that uses the system font, and
    // the structure then stays unfilled.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(dialog->GetDlgItem(id)->SendMessage(WM_GETFONT)), sizeof(font), &font);
    return font;
  }
  std::uint32_t Pixel(int x, int y) const { return vorlane::win::WindowPixel(dialog->m_hWnd, POINT{x, y}); }

  std::unique_ptr<CAnnouncementDialog> dialog;
};

// The kind is padded and capitalised, so a test that expects an offer from this record also shows
// that kind is matched with blanks trimmed and case ignored. The version is empty by default, so
// that only the address can supply one.
AnnouncementInfo AnnUpdate(const wchar_t* url, const wchar_t* version = L"") {
  AnnouncementInfo info;
  info.kind = L" Update ";
  info.update_url = url;
  info.update_version = version;
  info.title = L"New build";
  return info;
}

}  // namespace

TEST(AnnouncementColorTest, ParsesSixHexDigitsAndFallsBackOtherwise) {
  const COLORREF fallback = RGB(1, 2, 3);
  struct Case {
    const wchar_t* text;
    COLORREF expected;
  };
  // White space is dropped wherever it stands, then one leading # is allowed. The first six
  // characters must be hex digits: the eight in 1e1e1eff are read as 1E1E1E, while a short #fff, a
  // G in the sixth place or a second # gives the fallback.
  for (const Case& c : {Case{L"#1E1E1E", RGB(0x1E, 0x1E, 0x1E)}, Case{L" #1E 1E1E ", RGB(0x1E, 0x1E, 0x1E)},
                        Case{L"1e1e1eff", RGB(0x1E, 0x1E, 0x1E)}, Case{L"#a0B1c2", RGB(0xA0, 0xB1, 0xC2)},
                        Case{L"#fff", fallback}, Case{L"#12345G", fallback}, Case{L"#GGGGGG", fallback},
                        Case{L"", fallback}, Case{L"##123456", fallback}, Case{L"\t#00\n00\r00", RGB(0, 0, 0)}})
    EXPECT_EQ(ParseAnnouncementColor(c.text, fallback), c.expected) << vorlane::win::ToUtf8(c.text);
}

TEST(AnnouncementAddressTest, VersionsAndDownloadAddresses) {
  struct VersionCase {
    const wchar_t* url;
    const wchar_t* version;
  };
  // Outer blanks, query and fragment are cut off, and the part after the last slash or backslash
  // loses what follows its last dot: a.b.c gives a.b. A dot in first place starts no extension, so
  // .hidden stays whole, and an address ending in a slash gives nothing.
  for (const VersionCase& c :
       {VersionCase{L" https://dl.example.org/p/Vorlane1.1.7.zip?token=1#x ", L"Vorlane1.1.7"},
        VersionCase{L"C:\\updates\\Vorlane1.2.0.zip", L"Vorlane1.2.0"}, VersionCase{L"Vorlane2", L"Vorlane2"},
        VersionCase{L".hidden", L".hidden"}, VersionCase{L"https://x/dir/", L""}, VersionCase{L"   ", L""},
        VersionCase{L"https://x/a.b.c", L"a.b"}})
    EXPECT_EQ(VersionFromDownloadUrl(c.url), ON_wString(c.version)) << vorlane::win::ToUtf8(c.url);

  struct UrlCase {
    const wchar_t* url;
    const wchar_t* normalized;
  };
  // The bare host gets https put in front. An address with a scheme, a drive path and a share path
  // stay as they are apart from trimming, and a scheme in capitals is recognised and keeps its
  // spelling.
  for (const UrlCase& c : {UrlCase{L" dl.example.org/V.zip ", L"https://dl.example.org/V.zip"},
                           UrlCase{L"HTTP://dl.example.org/V.zip", L"HTTP://dl.example.org/V.zip"},
                           UrlCase{L"ftp://dl.example.org/V.zip", L"ftp://dl.example.org/V.zip"},
                           UrlCase{L"D:\\pkg\\V.zip", L"D:\\pkg\\V.zip"},
                           UrlCase{L"\\\\server\\share\\V.zip", L"\\\\server\\share\\V.zip"}})
    EXPECT_EQ(CAnnouncementDialog::NormalizedDownloadUrl(c.url), ON_wString(c.normalized))
        << vorlane::win::ToUtf8(c.url);
}

TEST(AnnouncementPictureTest, BytesDecodeOnlyWhenTheyArePictures) {
  // Declared outside the block because only the bytes leave it. The stream inside is declared
  // after the folder, so it is closed before the folder object is destroyed.
  std::vector<std::uint8_t> png;
  {
    const auto picture = AnnSolidPicture(3, 2, RGB(10, 200, 30));
    vorlane::win::test::ScratchFolder folder;
    const std::wstring path = (folder.Path() / "p.png").wstring();
    std::wstring error;
    ASSERT_TRUE(vorlane::win::SaveImagePng(*picture, path, error));
    std::ifstream in(folder.Path() / "p.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto jpeg = AnnFixture("halves.jpg");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    UINT width;  // 0: no picture
  };
  const Case cases[] = {
      {"png", png, 3},
      {"jpeg", jpeg, 32},
      {"empty", {}, 0},
      {"text", {'<', 'h', 't', 'm', 'l', '>'}, 0},
      {"png cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), 0},
      {"more than the image cap", std::vector<std::uint8_t>(kMaxAnnouncementImageBytes + 1, 0xFF), 0},
  };
  for (const Case& c : cases) {
    const auto bitmap = LoadBitmapFromBytes(c.bytes);
    EXPECT_EQ(bitmap ? bitmap->GetWidth() : 0u, c.width) << c.name;
  }
}

TEST_F(AnnouncementDialogTest, ColoursFollowTheRecordAndStayReadable) {
  struct Case {
    const wchar_t *bg, *font, *title, *link;
    COLORREF background, text, titleColor, linkColor;
  };
  const COLORREF dark = RGB(0x20, 0x20, 0x20), white = RGB(0xFF, 0xFF, 0xFF);
  // A colour counts as readable when its brightness is at least 96 away from the background's: the
  // last row has 140 - 45 = 95 and falls back, and #F0F0F0 on white is only 15 away and turns
  // dark. An empty title colour takes the page's default, not the font colour, as the #FF0000 row
  // shows. An unreadable background text gives the white page.
  const Case cases[] = {
      // No colours: a white page with dark text and the light page's link.
      {L"", L"", L"", L"", white, dark, dark, RGB(0x00, 0x66, 0xCC)},
      {L"#fff", L"", L"", L"", white, dark, dark, RGB(0x00, 0x66, 0xCC)},
      // Text too close to the background is made readable; an explicit link
      // colour stays as given.
      {L"#FFFFFF", L"#F0F0F0", L"#102030", L"#FAFAFA", white, dark, RGB(0x10, 0x20, 0x30), RGB(0xFA, 0xFA, 0xFA)},
      {L"#000000", L"", L"", L"", RGB(0, 0, 0), white, white, RGB(0x64, 0xB5, 0xF6)},
      {L"#000000", L"#101010", L"#GGGGGG", L"", RGB(0, 0, 0), white, white, RGB(0x64, 0xB5, 0xF6)},
      {L"#GGGGGG", L"#FF0000", L"", L"", white, RGB(0xFF, 0, 0), dark, RGB(0x00, 0x66, 0xCC)},
      {L"#2D2D2D", L"#C8C800", L"#00FFFF", L"", RGB(0x2D, 0x2D, 0x2D), RGB(0xC8, 0xC8, 0), RGB(0, 0xFF, 0xFF),
       RGB(0x64, 0xB5, 0xF6)},
      // Brightness 140 against 45: too close by one.
      {L"#2D2D2D", L"", L"#00C8C8", L"", RGB(0x2D, 0x2D, 0x2D), white, white, RGB(0x64, 0xB5, 0xF6)},
  };
  for (const Case& c : cases) {
    AnnouncementInfo info;
    info.title = L"Title";
    info.content = L"Body";
    info.bg_color = c.bg;
    info.font_color = c.font;
    info.title_color = c.title;
    info.link_color = c.link;
    const CAnnouncementDialog& shown = Open(info);
    const std::string label = vorlane::win::ToUtf8(c.bg) + " " + vorlane::win::ToUtf8(c.font);
    EXPECT_EQ(shown.BackgroundColor(), c.background) << label;
    EXPECT_EQ(shown.TextColor(), c.text) << label;
    EXPECT_EQ(shown.TitleColor(), c.titleColor) << label;
    EXPECT_EQ(shown.LinkColor(), c.linkColor) << label;
  }
}

TEST_F(AnnouncementDialogTest, ThePagePictureAndButtonArePaintedInTheirColours) {
  AnnouncementInfo info;
  info.title = L"TITLE";
  info.content = L"Body";
  info.bg_color = L"#203040";
  Open(info, AnnSolidPicture(10, 10, RGB(250, 20, 20)));
  ASSERT_TRUE(Shown(CAnnouncementDialog::kImageId));
  const CRect picture = Place(CAnnouncementDialog::kImageId);
  // A square picture fills the area's height, centred; beside it the page.
  const CPoint centre = picture.CenterPoint();
  EXPECT_EQ(Pixel(centre.x, centre.y), AnnArgb(RGB(250, 20, 20)));
  EXPECT_EQ(Pixel(picture.left + 2, centre.y), AnnArgb(RGB(0x20, 0x30, 0x40)));
  // The picture is scaled to the area's height, so its left edge lies (width - height) / 2 in from
  // the area's left: 150 for an area of 400 by 100. Two pixels more put the sample clearly inside
  // it.
  EXPECT_EQ(Pixel(picture.left + (picture.Width() - picture.Height()) / 2 + 2, centre.y), AnnArgb(RGB(250, 20, 20)));
  const CRect ok = Place(IDOK);
  EXPECT_EQ(Pixel(ok.left + 2, ok.top + 2), AnnArgb(RGB(0x4C, 0xAF, 0x50)));
  EXPECT_EQ(Pixel(2, 2), AnnArgb(RGB(0x20, 0x30, 0x40)));
  // Some pixel of the title shows its colour (white on this dark page).
  const CRect title = Place(CAnnouncementDialog::kTitleId);
  // One matching pixel is enough, because where the strokes fall depends on the font. The window
  // is composed once into a picture and that copy is searched, ending at the first hit.
  bool titleInk = false;
  const vorlane::win::WindowPicture page = vorlane::win::ComposeWindowPicture(dialog->m_hWnd);
  for (int y = title.top; y < title.bottom && !titleInk; ++y)
    for (int x = title.left; x < title.right && !titleInk; ++x)
      titleInk = page.Pixel(POINT{x, y}) == AnnArgb(RGB(255, 255, 255));
  EXPECT_TRUE(titleInk);
}

TEST_F(AnnouncementDialogTest, FontsComeFromTheRecordWithinLimits) {
  struct Case {
    const wchar_t* face;
    int fontSize, titleSize;
    const wchar_t* expectedFace;
    int bodyPoints, titlePoints;
  };
  // Sizes of zero or less stand for the defaults, 12 points for the body and 14 for the title, and
  // an empty face name becomes MS Shell Dlg 2. Turned into tenths of a point, the last row's size
  // would no longer fit an int, so it must be limited before any such step.
  for (const Case& c : {Case{L"", 0, -2, L"MS Shell Dlg 2", 12, 14}, Case{L"Arial", 10, 20, L"Arial", 10, 20},
                        Case{L"Arial", 1000000000, 1000000000, L"Arial", CAnnouncementDialog::kMaxPointSize,
                             CAnnouncementDialog::kMaxPointSize}}) {
    AnnouncementInfo info;
    info.title = L"Title";
    info.content = L"Body";
    info.link_url = L"https://example.org";
    info.font_name = c.face;
    info.font_size = c.fontSize;
    info.title_size = c.titleSize;
    Open(info);
    CFont body, title;
    // CreatePointFont takes tenths of a point and converts them for the display's resolution, so
    // the expected heights follow the DPI instead of being fixed pixel counts.
    ASSERT_TRUE(body.CreatePointFont(c.bodyPoints * 10, c.expectedFace));
    ASSERT_TRUE(title.CreatePointFont(c.titlePoints * 10, c.expectedFace));
    LOGFONTW bodyExpected{}, titleExpected{};
    body.GetLogFont(&bodyExpected);
    title.GetLogFont(&titleExpected);
    const LOGFONTW titleFont = FontOf(CAnnouncementDialog::kTitleId);
    const LOGFONTW textFont = FontOf(CAnnouncementDialog::kTextId);
    const LOGFONTW linkFont = FontOf(CAnnouncementDialog::kLinkId);
    const std::string label = std::to_string(c.fontSize);
    EXPECT_EQ(std::wstring(titleFont.lfFaceName), c.expectedFace) << label;
    EXPECT_EQ(titleFont.lfHeight, titleExpected.lfHeight) << label;
    EXPECT_EQ(titleFont.lfWeight, FW_BOLD) << label;
    EXPECT_EQ(textFont.lfHeight, bodyExpected.lfHeight) << label;
    EXPECT_FALSE(textFont.lfUnderline) << label;
    EXPECT_EQ(linkFont.lfHeight, bodyExpected.lfHeight) << label;
    EXPECT_TRUE(linkFont.lfUnderline) << label;
    // However large the fonts, the controls stay inside the window.
    CRect client;
    dialog->GetClientRect(&client);
    for (int id : {static_cast<int>(CAnnouncementDialog::kTitleId), static_cast<int>(CAnnouncementDialog::kTextId), IDOK}) {
      const CRect box = Place(id);
      EXPECT_TRUE(box.left >= 0 && box.right <= client.right && box.bottom <= client.bottom) << label << " " << id;
    }
  }
}

TEST_F(AnnouncementDialogTest, TitleAndTextFromTheRecord) {
  struct Case {
    const wchar_t *title, *content;
    const wchar_t *shownTitle, *shownText;
  };
  // Without a title the content supplies one, trimmed: the \r\n in the first row ends it, while
  // the bare \n in the second does not. In the text a lone \r or \n becomes \r\n and an existing
  // pair stays one break, so a\rb\r\n\nc ends up with three. The text keeps its outer blanks, the
  // title loses them.
  for (const Case& c : {Case{L"", L"  First line\r\nsecond  ", L"First line", L"  First line\r\nsecond  "},
                        Case{L"", L" one\ntwo ", L"one\ntwo", L" one\r\ntwo "},
                        Case{L"  Named ", L"a\rb\r\n\nc", L"Named", L"a\r\nb\r\n\r\nc"},
                        Case{L"", L"", L"", L""}}) {
    AnnouncementInfo info;
    info.title = c.title;
    info.content = c.content;
    Open(info);
    const std::string label = vorlane::win::ToUtf8(c.content);
    EXPECT_EQ(Text(CAnnouncementDialog::kTitleId), c.shownTitle) << label;
    EXPECT_EQ(Shown(CAnnouncementDialog::kTitleId), *c.shownTitle != 0) << label;
    EXPECT_EQ(Text(CAnnouncementDialog::kTextId), c.shownText) << label;
  }
}

TEST_F(AnnouncementDialogTest, AMebibyteOfTextOpensWhole) {
  AnnouncementInfo info;
  // 1023 letters and a line feed make 1024 characters, and 1024 such lines make 1048576. Each line
  // feed is shown as two characters, so the control holds 1049600.
  std::wstring line(1023, L'x');
  line += L'\n';
  std::wstring content;
  for (int i = 0; i < 1024; ++i) content += line;
  info.content = content;
  info.title = std::wstring(1 << 20, L'T');
  info.link_url = L"https://example.org/" + std::wstring(1 << 20, L'a');
  Open(info);
  EXPECT_EQ(Text(CAnnouncementDialog::kTextId).size(), content.size() + 1024);  // every line feed as a pair
  EXPECT_EQ(Text(CAnnouncementDialog::kTitleId).size(), std::size_t{1} << 20);
  EXPECT_TRUE(Shown(CAnnouncementDialog::kLinkId));
  // A box's bottom is the first row below it, so the two may touch: with + 1 the comparison means
  // bottom <= top.
  EXPECT_LT(Place(CAnnouncementDialog::kTextId).bottom, Place(CAnnouncementDialog::kLinkId).top + 1);
}

TEST_F(AnnouncementDialogTest, UpdateAnnouncementsBecomeOffersOrNotices) {
  const std::wstring installed = vorlane::plugin::kPlugInName;
  std::wstring upper = installed;
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
  struct Case {
    AnnouncementInfo info;
    bool offered, upToDate;
    const wchar_t *ok, *downloadUrl;
  };
  AnnouncementInfo plain;
  plain.kind = L"news";
  plain.update_url = L"https://dl.example.org/Vorlane9.zip";
  // An update record is up to date when its address or its version field names the installed
  // build, case ignored, and an offer when its address names another. A version without an address
  // gives neither, since there is nothing to download, and a record of another kind is a plain
  // notice even with an address.
  const Case cases[] = {
      {AnnUpdate(L"https://dl.example.org/Vorlane9.9.9.zip"), true, false, L"Download update",
       L"https://dl.example.org/Vorlane9.9.9.zip"},
      {AnnUpdate(L"dl.example.org/Vorlane9.9.9.zip"), true, false, L"Download update",
       L"https://dl.example.org/Vorlane9.9.9.zip"},
      {AnnUpdate((L"https://dl.example.org/" + upper + L".zip").c_str()), false, true, L"Read - close", L""},
      {AnnUpdate(L"", installed.c_str()), false, true, L"Read - close", L""},
      {AnnUpdate(L"", L"9.9.9"), false, false, L"Read - close", L""},
      {AnnUpdate(L""), false, false, L"Read - close", L""},
      {plain, false, false, L"Read - close", L""},
  };
  for (const Case& c : cases) {
    const CAnnouncementDialog& shown = Open(c.info, nullptr, true);
    const std::string label = vorlane::win::ToUtf8(c.info.update_url.Array());
    EXPECT_EQ(shown.DownloadOffered(), c.offered) << label;
    EXPECT_EQ(shown.UpToDate(), c.upToDate) << label;
    EXPECT_EQ(Text(IDOK), c.ok) << label;
    EXPECT_EQ(shown.DownloadUrl(), ON_wString(c.downloadUrl)) << label;
    EXPECT_EQ(Shown(CAnnouncementDialog::kDisablePromptsId), c.offered) << label;
    EXPECT_FALSE(Shown(CAnnouncementDialog::kProgressBarId)) << label;
    EXPECT_EQ(Text(CAnnouncementDialog::kTextId).rfind(L"Already up to date: ", 0) == 0, c.upToDate) << label;
    // The offer's two buttons sit side by side, centred, below the progress area.
    if (c.offered) {
      const CRect ok = Place(IDOK), second = Place(CAnnouncementDialog::kDisablePromptsId);
      EXPECT_EQ(ok.top, second.top) << label;
      EXPECT_LT(ok.right, second.left) << label;
      // The progress bar is hidden but still has its place: the layout keeps room for it above the
      // buttons before any download starts.
      EXPECT_LT(Place(CAnnouncementDialog::kProgressBarId).bottom, ok.top) << label;
      EXPECT_LT(Place(CAnnouncementDialog::kTextId).bottom, Place(CAnnouncementDialog::kProgressTextId).top) << label;
    }
  }
  const CAnnouncementDialog& notice = Open(AnnUpdate(L"", installed.c_str()), nullptr, true);
  ASSERT_TRUE(notice.UpToDate());
  // The record has no content, so only the heading line and the blank line that would part it from
  // a body remain.
  EXPECT_EQ(Text(CAnnouncementDialog::kTextId), L"Already up to date: " + installed + L"\r\n\r\n");
}

TEST_F(AnnouncementDialogTest, LayoutStacksTitlePictureTextAndLink) {
  struct Case {
    bool title, picture, link;
    int offset;
  };
  // Titles start at 12, so offset 40 gives 52 and -5 gives 12. The two large offsets are held back
  // so that the text keeps at least 40 pixels; adding 12 to 2147483647 would overflow an int, so
  // the limit has to act before the sum.
  for (const Case& c : {Case{true, true, true, 0}, Case{true, false, false, -5}, Case{false, true, false, 0},
                        Case{true, true, true, 10000}, Case{true, false, true, 40},
                        Case{true, true, true, 2147483647}}) {
    AnnouncementInfo info;
    info.title = c.title ? L"Title" : L"";
    // An empty title would be filled from the content, so a row without a title needs empty
    // content too.
    info.content = c.title ? L"Body" : L"";
    info.link_url = c.link ? L"https://example.org" : L"";
    info.title_offset_y = c.offset;
    Open(info, c.picture ? AnnSolidPicture(40, 20, RGB(0, 0, 255)) : nullptr);
    const std::string label = std::to_string(c.title) + std::to_string(c.picture) + std::to_string(c.link) + " " +
                              std::to_string(c.offset);
    CRect client;
    dialog->GetClientRect(&client);
    const CRect frame = Place(CAnnouncementDialog::kFrameId), text = Place(CAnnouncementDialog::kTextId);
    const CRect ok = Place(IDOK);
    // Carries the bottom of the last control seen, so the next one is checked against whichever
    // stands above it when the title or the picture is absent.
    int top = 0;
    if (c.title) {
      const CRect title = Place(CAnnouncementDialog::kTitleId);
      // A negative offset counts as none; a large one leaves the text its room.
      if (c.offset <= 0) {
        EXPECT_EQ(title.top, 12) << label;
      } else if (c.offset == 40) {
        EXPECT_EQ(title.top, 52) << label;
      }
      top = title.bottom;
    }
    EXPECT_EQ(Shown(CAnnouncementDialog::kImageId), c.picture) << label;
    if (c.picture) {
      const CRect picture = Place(CAnnouncementDialog::kImageId);
      EXPECT_GE(picture.top, top) << label;
      EXPECT_GE(picture.Height(), 40) << label;
      top = picture.bottom;
    }
    EXPECT_GE(frame.top, top) << label;
    EXPECT_TRUE(frame.left <= text.left && text.right <= frame.right && frame.top < text.top &&
                text.bottom <= frame.bottom)
        << label;
    EXPECT_GE(text.Height(), 40) << label;
    EXPECT_LT(frame.bottom, ok.top) << label;
    EXPECT_EQ(ok.left + ok.right, client.right) << label;  // centred
    EXPECT_EQ(Shown(CAnnouncementDialog::kLinkId), c.link) << label;
    if (c.link) {
      const CRect link = Place(CAnnouncementDialog::kLinkId);
      EXPECT_LE(text.bottom, link.top) << label;
      EXPECT_LE(link.bottom, frame.bottom) << label;
    }
    // The text has no border of its own: the frame draws one.
    EXPECT_FALSE(dialog->GetDlgItem(CAnnouncementDialog::kTextId)->GetStyle() & WS_BORDER) << label;
  }
}

TEST_F(AnnouncementDialogTest, TheLinkOpensInTheBrowserAndTheWindowStays) {
  struct Case {
    const wchar_t* link;
    bool shown;
    const wchar_t* opened;
  };
  for (const Case& c : {Case{L"  example.org/news  ", true, L"open https://example.org/news"},
                        Case{L"HTTPS://example.org/a", true, L"open HTTPS://example.org/a"},
                        Case{L"http://example.org/plain", false, L"nothing opened"},
                        Case{L"", false, L"nothing opened"}}) {
    AnnouncementInfo info;
    info.content = L"Body";
    info.link_url = c.link;
    ::ShellExecuteW(nullptr, L"nothing", L"opened", nullptr, nullptr, SW_SHOWNORMAL);
    vorlane::win::QueueUiAnswer(L"3223");
    // Answers are queued before DoModal, which does not return until the window ends. That this
    // one still finds its button and gives IDOK shows that the link did not close the window.
    vorlane::win::QueueUiAnswer(L"Read - close");
    CAnnouncementDialog modal(info, nullptr, &host, false);
    const std::string label = vorlane::win::ToUtf8(c.link);
    EXPECT_EQ(modal.DoModal(), IDOK) << label;
    // The ShellExecuteW call before the dialog leaves a known record, "nothing opened". If that is
    // still the last one, the dialog launched nothing.
    EXPECT_EQ(vorlane::win::LastShellExecute(), c.opened) << label;
    const CAnnouncementDialog& shown = Open(info);
    EXPECT_EQ(Shown(CAnnouncementDialog::kLinkId), c.shown) << label;
    if (c.shown) {
      EXPECT_EQ(Text(CAnnouncementDialog::kLinkId), c.link) << label;
    }
    // The hand over a link, the arrow elsewhere.
    const CRect link = Place(CAnnouncementDialog::kLinkId);
    dialog->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog->GetDlgItem(CAnnouncementDialog::kLinkId)->m_hWnd),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor() == ::LoadCursorW(nullptr, IDC_HAND), c.shown) << label << " " << link.top;
    (void)shown;
  }
}

TEST_F(AnnouncementDialogTest, HowTheWindowEnds) {
  struct Case {
    const char* name;
    AnnouncementInfo info;
    bool updateCheckMode;
    std::vector<const wchar_t*> answers;
    INT_PTR result;
  };
  AnnouncementInfo plain;
  plain.content = L"Body";
  // Neither Escape nor close ends a plain announcement; the test host does, which gives IDCANCEL
  // and the closed line in the echo. In the update check either of them is enough. Disabling the
  // prompts counts as OK.
  const Case cases[] = {
      {"read", plain, false, {L"Read - close"}, IDOK},
      {"enter", plain, false, {L"1"}, IDOK},
      {"esc on an announcement", plain, false, {L"escape", L"close"}, IDCANCEL},
      {"esc in the update check", plain, true, {L"escape"}, IDCANCEL},
      {"close in the update check", plain, true, {L"close"}, IDCANCEL},
      {"disable prompts", AnnUpdate(L"https://dl.example.org/Vorlane9.zip"), false, {L"Disable prompts"}, IDOK},
  };
  for (const Case& c : cases) {
    echo.clear();
    for (const wchar_t* answer : c.answers) vorlane::win::QueueUiAnswer(answer);
    CAnnouncementDialog modal(c.info, nullptr, &host, c.updateCheckMode);
    EXPECT_EQ(modal.DoModal(), c.result) << c.name;
    // A window that would not end on its answers is closed by the test host.
    EXPECT_EQ(echo.back() == L"Dialog \"Announcement\": closed", std::string(c.name) == "esc on an announcement")
        << c.name;
  }
  // The one-call form: true only for OK; a null parent is the main window.
  vorlane::win::QueueUiAnswer(L"Read - close");
  EXPECT_TRUE(ShowAnnouncementDialog(plain, AnnFixture("halves.jpg"), nullptr));
  EXPECT_FALSE(ShowAnnouncementDialog(plain, {1, 2, 3}, &host));
}

TEST_F(AnnouncementDialogTest, TheLanguageMessageRetranslatesTheTexts) {
  vorlane::win::test::ScratchFolder folder;
  const std::filesystem::path lang = folder.Path() / "plugin" / "lang";
  std::filesystem::create_directories(lang);
  vorlane::win::test::WriteBytes(lang / "en.ini", "[meta]\ncode=en\nname=English\n[strings]\n");
  // The literals are split after \xA7 and \xA9 because a hex escape takes in every hex digit that
  // follows: the a of "ais" and the c of "charger" would otherwise join it.
  vorlane::win::test::WriteBytes(lang / "fr.ini",
                                 "[meta]\ncode=fr\nname=Fran\xC3\xA7" "ais\n[strings]\n"
                                 "ui.ann.caption.detail=Annonce\n"
                                 "ui.ann.ok.download_update=T\xC3\xA9l\xC3\xA9" "charger\n"
                                 "ui.ann.cancel_prompt=Ne plus demander\n");
  Localization& localization = Localization::Instance();
  localization.Initialize((folder.Path() / "plugin").wstring());
  Open(AnnUpdate(L"https://dl.example.org/Vorlane9.zip"), nullptr, true);
  ASSERT_TRUE(localization.SetLanguage(L"fr"));
  EXPECT_EQ(Text(IDOK), L"Download update");  // until the message comes
  EXPECT_EQ(dialog->SendMessage(WM_TMN_LANGUAGE_CHANGED), 0);
  CString caption;
  dialog->GetWindowText(caption);
  EXPECT_EQ(std::wstring(caption.GetString()), L"Annonce");
  EXPECT_EQ(Text(IDOK), L"T\u00E9l\u00E9charger");
  EXPECT_EQ(Text(CAnnouncementDialog::kDisablePromptsId), L"Ne plus demander");
  // Localization is one instance shared by the whole process, so the language goes back to English
  // for tests that run later.
  ASSERT_TRUE(localization.SetLanguage(L"en"));
  localization.Initialize(ON_wString());
}

TEST(AnnouncementProgressTest, PercentAndTextsWhileDownloading) {
  struct Case {
    long long received, total;
    int percent;
    const wchar_t* text;
  };
  // A total of zero or less means unknown: the percentage stays 0 and the text counts whole
  // kilobytes, 524288 / 1024 = 512 and 1023 / 1024 = 0. A count of 200 out of 200 is held at 99.
  // In the last row received * 100 needs more than 32 bits.
  for (const Case& c : {Case{524288, 0, 0, L"Downloading: 512 KB"}, Case{1023, -1, 0, L"Downloading: 0 KB"},
                        Case{50, 200, 25, L"Downloading: 25%"}, Case{200, 200, 99, L"Downloading: 99%"},
                        Case{0, 1, 0, L"Downloading: 0%"},
                        Case{std::int64_t{1} << 40, std::int64_t{1} << 41, 50, L"Downloading: 50%"}}) {
    EXPECT_EQ(CAnnouncementDialog::DownloadPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
    EXPECT_EQ(CAnnouncementDialog::DownloadProgressText(c.received, c.total), ON_wString(c.text))
        << c.received << "/" << c.total;
  }
}

TEST_F(AnnouncementDialogTest, AFailedDownloadIsReportedAndOfferedAgain) {
  // Nothing listens on the loopback's discard port: the transfer fails at once.
  const AnnouncementInfo offer = AnnUpdate(L"https://127.0.0.1:9/Vorlane9.9.9.zip");
  // Each round presses the button, waits for the transfer to fail and confirms the warning. The
  // second round can work only if the offer came back after the first; the last answer ends the
  // window with IDOK.
  for (const wchar_t* answer : {L"Download update", L"wait:3000", L"OK", L"Download update", L"wait:3000", L"OK",
                                L"Disable prompts"})
    vorlane::win::QueueUiAnswer(answer);
  CAnnouncementDialog modal(offer, nullptr, &host, false);
  EXPECT_EQ(modal.DoModal(), IDOK);
  EXPECT_FALSE(modal.Downloading());
  // Two tries, each reported in a warning box; no answer was left unused.
  int warnings = 0;
  for (const std::wstring& line : echo) {
    if (line.find(L"Message box") != std::wstring::npos || line.find(L"MessageBox") != std::wstring::npos) ++warnings;
    EXPECT_EQ(line.find(L"no control"), std::wstring::npos) << vorlane::win::ToUtf8(line);
  }
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(vorlane::win::PendingUiAnswerCount(), 0);
  // These start values differ from the expected ones, -1 against 0 and true against false, so
  // outputs left unwritten would fail the checks here and after the second window.
  std::int64_t received = -1, total = -1;
  bool running = true;
  GetUpdateDownloadProgress(received, total, running);
  EXPECT_FALSE(running);

  // A window closed while it downloads leaves no download behind that would
  // keep the next one from starting.
  vorlane::win::QueueUiAnswer(L"Download update");
  // With a single answer queued, the host closes the window once the download has been started.
  // Progress and result are read through free functions that take no dialog, so they outlast it,
  // and closing has to leave them reset: no result, not running, nothing received.
  CAnnouncementDialog closed(offer, nullptr, &host, false);
  EXPECT_EQ(closed.DoModal(), IDCANCEL);
  bool success = true;
  ON_wString message;
  EXPECT_FALSE(GetUpdateDownloadResult(success, message));
  GetUpdateDownloadProgress(received, total, running);
  EXPECT_FALSE(running);
  EXPECT_EQ(received, 0);
}
