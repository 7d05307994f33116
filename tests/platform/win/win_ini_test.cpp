/*
 * Checks the Win32 private-profile calls by laying down exact file bytes, making a call, and
 * comparing either the returned text and count or the whole file. IniTest supplies the scratch
 * folder: Write creates a file and returns the wide path the calls take, and Bytes reads it back
 * without going through the INI code. ReadString and ReadList wrap the same query, one for single
 * values and one for lists of names. Comparing complete files after a write shows that lines
 * outside the change keep their bytes, encoding and line ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "win_api.h"

using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

// UTF-16LE bytes of `text` (with surrogate pairs), as a Windows editor saves them.
std::string Utf16Le(std::u16string_view text) {
  // Surrogate pairs are already two units in UTF-16, so each unit is just split, low byte first.
  // No byte order mark is added; callers put it in the text or in front of the bytes.
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Returns the text up to the terminator and hands out the call's own count separately, so that
// tests can compare the two. `size` must be at least 1, because a call with size 0 writes no
// terminator.
std::wstring ReadString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, const std::wstring& path,
                        DWORD size = 256, DWORD* returned = nullptr) {
  std::vector<wchar_t> buffer(size + 1, L'#');
  const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, path.c_str());
  if (returned) *returned = n;
  return std::wstring(buffer.data());
}

// The raw buffer of a listing call, up to `size` characters.
std::wstring ReadList(const wchar_t* section, const std::wstring& path, DWORD size, DWORD* returned) {
  // Names in a listing are separated by zeros, so the whole buffer is kept instead of stopping at
  // the first one. A '#' left in it marks a character the call didn't write.
  std::wstring buffer(size, L'#');
  *returned = GetPrivateProfileStringW(section, nullptr, L"unused", buffer.data(), size, path.c_str());
  return buffer;
}

// GoogleTest builds a new fixture for each test, so files don't carry over from one test to the
// next.
class IniTest : public testing::Test {
 protected:
  // Table tests call this again for each row to put the same file back to its starting bytes.
  std::wstring Write(const std::string& name, const std::string& bytes) {
    WriteBytes(m_folder.Path() / name, bytes);
    return m_folder.Wide(name);
  }
  std::string Bytes(const std::string& name) { return ReadBytes(m_folder.Path() / name); }

  ScratchFolder m_folder;
};

// ---- reading ----

const char kSettings[] =
    "; top comment\r\n"
    "Orphan=before any section\r\n"
    "[General]\r\n"
    "  Name =   Vorlane  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Inline=24 ; not a comment\r\n"
    "Empty=\r\n"
    "Bare\r\n"
    "Dup=first\r\n"
    "Dup=second\r\n"
    "Count = 42\r\n"
    "Negative=-17\r\n"
    "Plus=+8\r\n"
    "Digits=12abc\r\n"
    "Hex=0x1F\r\n"
    "Word=abc\r\n"
    "QuotedNumber=\"7\"\r\n"
    ";Commented=1\r\n"
    "[Other]\r\n"
    "Name=other\r\n"
    "[general]\r\n"
    "Late=second section of the same name\r\n";

TEST_F(IniTest, StringLookupTable) {
  const std::wstring path = Write("settings.ini", kSettings);
  const std::wstring missing = m_folder.Wide("missing.ini");
  struct Row {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    const std::wstring* file;
    const wchar_t* expected;
  };
  // The first section of a name and the first key in it count, so Dup gives "first" and Late, in
  // the second [general], gives the default. Blanks around a value are trimmed, and a matching
  // pair of quotes is removed while the blanks inside it stay. A key without a value is found and
  // empty, which differs from a missing key. The default loses its trailing blanks but keeps its
  // leading ones.
  const Row rows[] = {
      {L"General", L"Name", L"d", &path, L"Vorlane"},
      {L"GENERAL", L"nAmE", L"d", &path, L"Vorlane"},
      {L"General", L"Quoted", L"d", &path, L"  spaced  "},
      {L"General", L"Single", L"d", &path, L"x"},
      {L"General", L"Mismatch", L"d", &path, L"\"abc'"},
      {L"General", L"Inline", L"d", &path, L"24 ; not a comment"},
      {L"General", L"Empty", L"d", &path, L""},
      {L"General", L"Bare", L"d", &path, L""},
      {L"General", L"Dup", L"d", &path, L"first"},
      {L"Other", L"Name", L"d", &path, L"other"},
      {L"General", L"Late", L"d", &path, L"d"},
      {L"General", L";Commented", L"d", &path, L"d"},
      {L"General", L"Orphan", L"d", &path, L"d"},
      {L"Missing", L"Name", L"d", &path, L"d"},
      {L"General", L"Missing", L"default  ", &path, L"default"},
      {L"General", L"Missing", L"  lead", &path, L"  lead"},
      {L"General", L"Missing", nullptr, &path, L""},
      {L"General", L"Name", L"d", &missing, L"d"},
  };
  for (const Row& row : rows) {
    DWORD returned = 0;
    const std::wstring value = ReadString(row.section, row.key, row.fallback, *row.file, 256, &returned);
    EXPECT_EQ(value, row.expected) << "[" << vorlane::win::ToUtf8(row.section) << "] " << vorlane::win::ToUtf8(row.key);
    // The count leaves out the terminator, so it equals the text length, including 0 for an empty
    // value.
    EXPECT_EQ(returned, value.size()) << "[" << vorlane::win::ToUtf8(row.section) << "] "
                                      << vorlane::win::ToUtf8(row.key);
  }
}

TEST_F(IniTest, CopyIsCutToSizeMinusOne) {
  const std::wstring path = Write("settings.ini", kSettings);
  // The size includes the terminator: 7 leaves room for 6 characters, and 8 is the first size that
  // holds the whole name.
  struct Row {
    DWORD size;
    const wchar_t* expected;
    DWORD returned;
  };
  // "Vorlane" has 7 characters.
  for (const Row& row :
       {Row{1, L"", 0}, Row{4, L"Vor", 3}, Row{7, L"Vorlan", 6}, Row{8, L"Vorlane", 7}, Row{100, L"Vorlane", 7}}) {
    DWORD returned = 99;
    EXPECT_EQ(ReadString(L"General", L"Name", L"d", path, row.size, &returned), row.expected) << "size " << row.size;
    EXPECT_EQ(returned, row.returned) << "size " << row.size;
  }
  // The default is cut the same way.
  DWORD returned = 99;
  EXPECT_EQ(ReadString(L"General", L"Missing", L"fallback", path, 5, &returned), L"fall");
  EXPECT_EQ(returned, 4u);
  // With size 0 not even a terminator may be written, so this one character must survive.
  wchar_t untouched = L'#';
  EXPECT_EQ(GetPrivateProfileStringW(L"General", L"Name", L"d", &untouched, 0, path.c_str()), 0u);
  EXPECT_EQ(untouched, L'#');
}

TEST_F(IniTest, IntLookupTable) {
  const std::wstring path = Write("settings.ini", kSettings);
  struct Row {
    const wchar_t* key;
    UINT expected;
  };
  // Parsing takes an optional sign and stops at the first non-digit: "12abc" gives 12, and "0x1F"
  // gives 0 because x ends the number. A key that exists without digits gives 0; only a missing
  // key gives the default 5. Quotes are removed before parsing, so "7" in quotes gives 7.
  const Row rows[] = {
      {L"Count", 42},       {L"Negative", static_cast<UINT>(-17)},
      {L"Plus", 8},         {L"Digits", 12},
      {L"Hex", 0},          {L"Word", 0},
      {L"Empty", 0},        {L"Bare", 0},
      {L"QuotedNumber", 7}, {L"Missing", 5},
  };
  for (const Row& row : rows)
    EXPECT_EQ(GetPrivateProfileIntW(L"general", row.key, 5, path.c_str()), row.expected)
        << vorlane::win::ToUtf8(row.key);
  // A negative default comes back as the same bits in an unsigned value.
  EXPECT_EQ(GetPrivateProfileIntW(L"Nowhere", L"Count", -3, path.c_str()), static_cast<UINT>(-3));
  EXPECT_EQ(GetPrivateProfileIntW(L"General", L"Count", 5, m_folder.Wide("missing.ini").c_str()), 5u);
}

// Repeats the key x and the section Alpha in another case, to show which duplicates a listing
// drops.
const char kListing[] = "[Alpha]\nx=1\nY=2\nx=3\n[Beta]\nz=3\n[alpha]\nw=4\n";

TEST_F(IniTest, ListsSectionAndKeyNames) {
  const std::wstring path = Write("list.ini", kListing);
  DWORD returned = 0;
  // Names appear once, spelled as first written.
  EXPECT_EQ(ReadList(nullptr, path, 20, &returned).substr(0, 12), std::wstring(L"Alpha\0Beta\0\0", 12));
  // "Alpha" and its zero take 6 characters, "Beta" and its zero 5. The final zero that ends the
  // list isn't counted.
  EXPECT_EQ(returned, 11u);
  EXPECT_EQ(ReadList(L"ALPHA", path, 20, &returned).substr(0, 5), std::wstring(L"x\0Y\0\0", 5));
  // The second x is dropped, and w is left out because it stands in the later [alpha], which
  // lookups don't reach.
  EXPECT_EQ(returned, 4u);
  // An unknown section gives an empty list and a count of 0, not the default text that ReadList
  // passes.
  EXPECT_EQ(ReadList(L"Gamma", path, 20, &returned).substr(0, 2), std::wstring(L"\0\0", 2));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(ReadList(nullptr, m_folder.Wide("missing.ini"), 20, &returned).substr(0, 2), std::wstring(L"\0\0", 2));
  EXPECT_EQ(returned, 0u);
  // Exactly fits: 11 characters and the final zero.
  EXPECT_EQ(ReadList(nullptr, path, 12, &returned), std::wstring(L"Alpha\0Beta\0\0", 12));
  EXPECT_EQ(returned, 11u);
  // One short: the last name is cut and two zeros end the buffer.
  EXPECT_EQ(ReadList(nullptr, path, 11, &returned), std::wstring(L"Alpha\0Bet\0\0", 11));
  EXPECT_EQ(returned, 9u);
  // "Alpha" and its zero use up the 6 characters that remain beside the two closing zeros, so
  // nothing of "Beta" fits. A cut list returns the size minus 2.
  EXPECT_EQ(ReadList(nullptr, path, 8, &returned), std::wstring(L"Alpha\0\0\0", 8));
  EXPECT_EQ(returned, 6u);
}

TEST_F(IniTest, UnreadableFilesGiveDefaultsAndRefuseWrites) {
  // 16 MiB, or 16,777,216 bytes. A file of exactly this size is still read, and one byte more
  // makes it unreadable.
  constexpr std::uintmax_t kLimit = std::uintmax_t{16} << 20;
  const std::wstring atLimit = Write("at_limit.ini", "[S]\nk=1\n");
  // Growing a file this way appends zero bytes, so the section and key at the start stay intact
  // and only the size changes.
  std::filesystem::resize_file(m_folder.Path() / "at_limit.ini", kLimit);
  EXPECT_EQ(ReadString(L"S", L"k", L"d", atLimit), L"1");

  const std::wstring tooLarge = Write("too_large.ini", "[S]\nk=1\n");
  std::filesystem::resize_file(m_folder.Path() / "too_large.ini", kLimit + 1);
  // The length is given because the text contains zeros: a big-endian mark and seven two-byte
  // units make 16 bytes.
  const std::wstring bigEndian = Write("utf16be.ini", std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\x31", 16));
  std::filesystem::create_directory(m_folder.Path() / "folder.ini");
  for (const std::wstring& path : {tooLarge, bigEndian, m_folder.Wide("folder.ini")}) {
    EXPECT_EQ(ReadString(L"S", L"k", L"d", path), L"d") << vorlane::win::ToUtf8(path);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 9, path.c_str()), 9u) << vorlane::win::ToUtf8(path);
    // A write builds on the old contents, so a file that can't be read must be refused, or its
    // contents would be lost.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"2", path.c_str())) << vorlane::win::ToUtf8(path);
  }
  EXPECT_EQ(std::filesystem::file_size(m_folder.Path() / "too_large.ini"), kLimit + 1);
}

TEST_F(IniTest, OverlongLinesAndOddUtf16Bytes) {
  // 1 MiB on a single line. The key on the line after it must still be found.
  const std::string longValue(1 << 20, 'v');
  const std::wstring path = Write("long.ini", "[S]\r\nlong=" + longValue + "\r\nk=1\r\n");
  DWORD returned = 0;
  EXPECT_EQ(ReadString(L"S", L"long", L"d", path, 10, &returned), L"vvvvvvvvv");
  EXPECT_EQ(returned, 9u);
  EXPECT_EQ(GetPrivateProfileIntW(L"S", L"k", 0, path.c_str()), 1u);
  // A lone trailing byte in a UTF-16 file is not a character.
  const std::wstring odd = Write("odd.ini", "\xFF\xFE" + Utf16Le(u"[S]\nk=") + "1");
  // The key exists but its value has no complete character, so the result is empty, not the
  // default.
  EXPECT_EQ(ReadString(L"S", L"k", L"d", odd), L"");
  // A write completes that unit, so appended lines stay aligned.
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"new", L"2", odd.c_str()));
  // The lone byte 0x31 gets a zero byte as its partner and so becomes the character "1". The new
  // line uses the file's own "\n", and the file still ends without a line break.
  EXPECT_EQ(Bytes("odd.ini"), "\xFF\xFE" + Utf16Le(u"[S]\nk=") + std::string("1\0", 2) + Utf16Le(u"\nnew=2"));
  EXPECT_EQ(GetPrivateProfileIntW(L"S", L"new", 0, odd.c_str()), 2u);
}

// ---- writing ----

const char kPlayback[] =
    "; settings\r\n"
    "\r\n"
    "[Playback]\r\n"
    "  Fps = 24   ; rate\r\n"
    "Loop=1\r\n"
    "\r\n"
    "; colors next\r\n"
    "[Colors]\r\n"
    "Key=Red\r\n";

TEST_F(IniTest, WritesChangeOnlyTheirLine) {
  struct Row {
    const char* name;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    std::string expected;
  };
  // head and tail are kPlayback without its "Loop=1" line, so the expected files can be put
  // together around the line that changes.
  const std::string head = "; settings\r\n\r\n[Playback]\r\n  Fps = 24   ; rate\r\n";
  const std::string tail = "\r\n; colors next\r\n[Colors]\r\nKey=Red\r\n";
  // A replaced line takes the caller's spelling of the key, while the section header keeps its
  // own. A new key goes after the section's last key, before the blank line. Deleting a section
  // removes everything up to the next header, including the comment "; colors next". The 9
  // characters cut from tail are "Key=Red" and its line end.
  const Row rows[] = {
      {"replace", L"PLAYBACK", L"loop", L"0", head + "loop=0\r\n" + tail},
      {"append key", L"Playback", L"Speed", L"2", head + "Loop=1\r\nSpeed=2\r\n" + tail},
      {"append key to last section", L"colors", L"Fill", L"Blue", std::string(kPlayback) + "Fill=Blue\r\n"},
      {"append section", L"New", L"a", L"b c", std::string(kPlayback) + "[New]\r\na=b c\r\n"},
      {"delete key", L"Colors", L"KEY", nullptr, head + "Loop=1\r\n" + tail.substr(0, tail.size() - 9)},
      {"delete section", L"playback", nullptr, nullptr, "; settings\r\n\r\n[Colors]\r\nKey=Red\r\n"},
      {"delete missing key", L"Playback", L"Nope", nullptr, kPlayback},
      {"delete missing section", L"Nope", nullptr, nullptr, kPlayback},
  };
  for (const Row& row : rows) {
    const std::wstring path = Write("playback.ini", kPlayback);
    // Deleting something that isn't there counts as success and leaves the bytes unchanged.
    EXPECT_TRUE(WritePrivateProfileStringW(row.section, row.key, row.value, path.c_str())) << row.name;
    EXPECT_EQ(Bytes("playback.ini"), row.expected) << row.name;
  }
}

TEST_F(IniTest, WrittenValuesReadBack) {
  const std::wstring path = Write("playback.ini", kPlayback);
  ASSERT_TRUE(WritePrivateProfileStringW(L"Playback", L"Fps", L"30", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Render", L"Title", L"  Grüße 🎲  ", path.c_str()));
  EXPECT_EQ(GetPrivateProfileIntW(L"playback", L"fps", 0, path.c_str()), 30u);
  // Blanks around an unquoted value are trimmed, so the spaces written above don't come back.
  EXPECT_EQ(ReadString(L"render", L"title", L"d", path), L"Grüße 🎲");
  EXPECT_EQ(ReadString(L"Colors", L"Key", L"d", path), L"Red");
}

TEST_F(IniTest, LineEndsAndMissingFinalNewline) {
  struct Row {
    const char* original;
    const wchar_t* section;
    const char* expected;
  };
  // New lines use the line end the file already has, or "\r\n" if it has none. A key added to a
  // last section without a final line break leaves the file without one, while a new section ends
  // with one.
  const Row rows[] = {
      {"[A]\nx=1\n", L"A", "[A]\nx=1\ny=2\n"},
      {"[A]\nx=1", L"A", "[A]\nx=1\ny=2"},
      {"[A]\nx=1", L"B", "[A]\nx=1\n[B]\ny=2\n"},
      {"[A]\r\nx=1", L"B", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"[A]", L"A", "[A]\r\ny=2"},
      {"", L"A", "[A]\r\ny=2\r\n"},
  };
  for (const Row& row : rows) {
    const std::wstring path = Write("ends.ini", row.original);
    EXPECT_TRUE(WritePrivateProfileStringW(row.section, L"y", L"2", path.c_str())) << row.original;
    EXPECT_EQ(Bytes("ends.ini"), row.expected) << row.original;
  }
}

TEST_F(IniTest, CreatesTheFileButNotItsFolder) {
  const std::wstring path = m_folder.Wide("new.ini");
  // Deleting from a missing file succeeds without creating it.
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", nullptr, path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "new.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"v", path.c_str()));
  EXPECT_EQ(Bytes("new.ini"), "[S]\r\nk=v\r\n");

  // Cleared first, so the code checked below must come from this call. A missing folder is an
  // error, not something the write creates.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v", m_folder.Wide("no_folder/new.ini").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "no_folder"));
}

TEST_F(IniTest, BackslashPathsAndRefusedLineBreaks) {
  std::filesystem::create_directory(m_folder.Path() / "sub");
  // Mixes the folder's own separators with backslashes; the write must land in sub and not create
  // a file with backslashes in its name.
  const std::wstring path = m_folder.Wide() + L"\\sub\\b.ini";
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"v", path.c_str()));
  EXPECT_EQ(ReadBytes(m_folder.Path() / "sub" / "b.ini"), "[S]\r\nk=v\r\n");
  // A line break would let the value add lines of its own, here a whole section, so the write is
  // refused and the file keeps its bytes. The next call shows the same for a section name.
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"v\r\n[Injected]", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(L"S\nT", L"k", L"v", path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ReadBytes(m_folder.Path() / "sub" / "b.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(IniTest, KeepsUtf8BomAndInvalidBytes) {
  // The byte order mark must not hide the [S] right after it, and it has to stay at the front when
  // the file is written.
  Write("bom.ini", "\xEF\xBB\xBF[S]\r\nk=1\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"ü", m_folder.Wide("bom.ini").c_str()));
  EXPECT_EQ(Bytes("bom.ini"), "\xEF\xBB\xBF[S]\r\nk=\xC3\xBC\r\n");

  // Reading turns each of the three bytes into U+FFFD; 0xC3 counts as malformed because no
  // continuation byte follows it. The write to k must still keep the original bytes of the other
  // line, which a round trip through decoded text would replace.
  Write("bad.ini", "[S]\r\nbad=\xFF\xFE\xC3\r\nk=1\r\n");
  EXPECT_EQ(ReadString(L"S", L"bad", L"d", m_folder.Wide("bad.ini")), L"\uFFFD\uFFFD\uFFFD");
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"2", m_folder.Wide("bad.ini").c_str()));
  EXPECT_EQ(Bytes("bad.ini"), "[S]\r\nbad=\xFF\xFE\xC3\r\nk=2\r\n");
}

TEST_F(IniTest, Utf16FileRoundTrip) {
  // The leading U+FEFF becomes the bytes FF FE in Utf16Le, the little-endian byte order mark.
  const std::u16string original = u"\uFEFF; Einstellungen\r\n[Größe]\r\nName=Würfel 🎲\r\n[Andere]\r\nx=1\r\n";
  const std::wstring path = Write("utf16.ini", Utf16Le(original));
  // Names also match without regard to case outside ASCII: Ö in the query finds ö in the file.
  EXPECT_EQ(ReadString(L"GRÖßE", L"NAME", L"d", path), L"Würfel 🎲");
  DWORD returned = 0;
  EXPECT_EQ(ReadList(nullptr, path, 20, &returned).substr(0, 14), std::wstring(L"Größe\0Andere\0\0", 14));

  // Both writes must keep the UTF-16 encoding and the mark. Removing the only key of [Andere]
  // leaves its header in place.
  EXPECT_TRUE(WritePrivateProfileStringW(L"größe", L"Neu", L"Ω", path.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"Andere", L"x", nullptr, path.c_str()));
  EXPECT_EQ(Bytes("utf16.ini"), Utf16Le(u"\uFEFF; Einstellungen\r\n[Größe]\r\nName=Würfel 🎲\r\nNeu=Ω\r\n[Andere]\r\n"));
  EXPECT_EQ(ReadString(L"Größe", L"neu", L"d", path), L"Ω");
}

}  // namespace

// ---- whole-file writes and hostile files ----

TEST_F(IniTest, ALongLineIsReadAsItsFirst64KiBAndLongerWritesAreRefused) {
  // 65,536 bytes. The k line below has 65,638 bytes, so its value is cut to 65,534 characters
  // after "k=".
  constexpr std::size_t kLineLimit = std::size_t{64} << 10;
  const std::wstring path = Write("long.ini", "[S]\nk=" + std::string(kLineLimit + 100, 'v') + "\nafter=1\n");
  DWORD returned = 0;
  // The buffer has room for far more than the value, so the cut comes from the line limit and not
  // from the buffer.
  const std::wstring value = ReadString(L"S", L"k", L"d", path, 1 << 20, &returned);
  EXPECT_EQ(value.size(), kLineLimit - 2);  // the line's first 64 KiB hold "k=" and the value's start
  EXPECT_EQ(returned, kLineLimit - 2);
  // What lies beyond the limit is skipped up to the line break, so the next line is still read as
  // a line of its own.
  EXPECT_EQ(GetPrivateProfileIntW(L"S", L"after", 0, path.c_str()), 1u);

  const std::string before = Bytes("long.ini");
  // With "k=" in front, 65,534 characters fill the limit exactly and 65,535 go one over. The line
  // break doesn't count.
  const std::wstring fits(kLineLimit - 2, L'w'), tooLong(kLineLimit - 1, L'w');
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", tooLong.c_str(), path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Bytes("long.ini"), before);
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", fits.c_str(), path.c_str()));
  EXPECT_EQ(ReadString(L"S", L"k", L"d", path, 1 << 20), fits);
}

TEST_F(IniTest, WritesKeepPermissionsAndRefuseAReadOnlyFile) {
  const std::wstring path = Write("private.ini", "[S]\r\nk=1\r\n");
  const std::filesystem::path native = m_folder.Path() / "private.ini";
  // A write replaces the file with a new one, so these narrow permissions have to be carried over
  // to it.
  std::filesystem::permissions(native, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"k", L"2", path.c_str()));
  EXPECT_EQ(std::filesystem::status(native).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Replacing a file needs write access to its folder only, so the refusal has to come from
  // checking the file's own permissions.
  std::filesystem::permissions(native, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"k", L"3", path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Bytes("private.ini"), "[S]\r\nk=2\r\n");
}

TEST_F(IniTest, SeveralUpdatesAreOneReplacementOfTheFile) {
  // A null key deletes the section, a null value deletes the key, and an entry of three nulls
  // changes nothing. Order counts: b joins the [New] section that an earlier entry created.
  const vorlane::win::ProfileUpdate updates[] = {
      {L"Playback", L"Fps", L"30"},       {L"Colors", nullptr, nullptr}, {L"New", L"a", L"1"},
      {L"playback", L"Loop", nullptr},    {L"New", L"b", L"2"},          {nullptr, nullptr, nullptr},
  };
  // The same updates one by one give the same bytes.
  const std::wstring single = Write("single.ini", kPlayback);
  for (const auto& u : updates) ASSERT_TRUE(WritePrivateProfileStringW(u.section, u.key, u.value, single.c_str()));

  const std::wstring path = Write("batch.ini", kPlayback);
  struct stat before {};
  ASSERT_EQ(::stat((m_folder.Path() / "batch.ini").c_str(), &before), 0);
  ASSERT_TRUE(vorlane::win::WritePrivateProfileStrings(updates, std::size(updates), path.c_str()));
  EXPECT_EQ(Bytes("batch.ini"), Bytes("single.ini"));
  // The new Fps line loses its indent and the "; rate" text, since the whole line is replaced. ";
  // colors next" stays because it belongs to the end of [Playback], not to the deleted [Colors].
  EXPECT_EQ(Bytes("batch.ini"), "; settings\r\n\r\n[Playback]\r\nFps=30\r\n\r\n; colors next\r\n[New]\r\na=1\r\nb=2\r\n");
  struct stat after {};
  ASSERT_EQ(::stat((m_folder.Path() / "batch.ini").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place

  // One refused update: nothing is written.
  const std::string written = Bytes("batch.ini");
  // The first update alone would be valid, so a 9 in the file would show that the batch had been
  // applied in part.
  const vorlane::win::ProfileUpdate refused[] = {{L"New", L"a", L"9"}, {L"New", L"b", L"x\ny"}};
  EXPECT_FALSE(vorlane::win::WritePrivateProfileStrings(refused, std::size(refused), path.c_str()));
  EXPECT_EQ(Bytes("batch.ini"), written);
}

TEST_F(IniTest, ARepeatedKeyLosesOneLinePerWriteUnlessEveryCopyGoes) {
  const std::string file =
      "[AI]\r\nkey=one\r\nother=1\nKEY=two\r\n[Else]\r\nkey=kept\r\n[ai]\r\nkey=three";
  // Win32's rule: the first line counts, and a delete shows the copy it hid.
  const std::wstring single = Write("single.ini", file);
  // Removes only "key=one"; "KEY=two", the same key in another case, then becomes the first match.
  ASSERT_TRUE(WritePrivateProfileStringW(L"ai", L"key", nullptr, single.c_str()));
  EXPECT_EQ(ReadString(L"ai", L"key", L"d", single), L"two");

  struct Row {
    const char* name;
    const wchar_t* value;
    std::string expected;
  } rows[] = {
      {"delete", nullptr, "[AI]\r\nother=1\n[Else]\r\nkey=kept\r\n[ai]\r\n"},
      {"set", L"new", "[AI]\r\nkey=new\r\nother=1\n[Else]\r\nkey=kept\r\n[ai]\r\n"},
  };
  for (const Row& row : rows) {
    const std::wstring path = Write("every.ini", file);
    // The last member, true, extends the update to each copy of the key in the sections of that
    // name. A set keeps one line at the place of the first copy; a delete keeps none. [Else] isn't
    // touched, the later [ai] header stays, and "other=1" keeps its bare "\n".
    const vorlane::win::ProfileUpdate update{L"ai", L"key", row.value, true};
    ASSERT_TRUE(vorlane::win::WritePrivateProfileStrings(&update, 1, path.c_str())) << row.name;
    EXPECT_EQ(Bytes("every.ini"), row.expected) << row.name;
  }
  // The first section lacks the key: it is added there, and the later copy goes.
  const std::wstring path = Write("every.ini", "[ai]\nx=1\n[ai]\nkey=old\n");
  const vorlane::win::ProfileUpdate update{L"ai", L"key", L"v", true};
  ASSERT_TRUE(vorlane::win::WritePrivateProfileStrings(&update, 1, path.c_str()));
  EXPECT_EQ(Bytes("every.ini"), "[ai]\nx=1\nkey=v\n[ai]\n");
}

TEST_F(IniTest, AFifoReadsAsUnreadableWithoutWaiting) {
  // Opening a FIFO for reading normally blocks until a writer appears, so both calls have to
  // notice the file type without waiting.
  const std::filesystem::path fifo = m_folder.Path() / "pipe.ini";
  std::wstring value;
  // Starts TRUE so that the check below passes only if the write ran and reported failure.
  BOOL wrote = TRUE;
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(fifo, [&] {
    value = ReadString(L"S", L"k", L"d", fifo.wstring());
    wrote = WritePrivateProfileStringW(L"S", L"k", L"v", fifo.wstring().c_str());
  }));
  EXPECT_EQ(value, L"d");
  EXPECT_FALSE(wrote);
  // The refused write must not have put a regular file in place of the FIFO.
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
}
