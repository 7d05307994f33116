/*
 * Checks that plugin settings survive the trip between memory and an INI file, including files
 * that are damaged, shared or not writable. The fixture points XDG_CONFIG_HOME at a scratch
 * folder, so a test can plant raw bytes, load them into a settings object, save, and read single
 * keys back through the Windows profile call. Expected and ExpectFields compare a whole settings
 * object at once, so a bad key that disturbs its neighbours shows up too. SetRecord and RecordTag
 * do the same for the test with two saving processes, where a settings state must be recognisable
 * as one writer's complete work. The last test needs no file and covers only the setters' ranges.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/win/win_test_support.h"
#include "common/PluginSettings.h"
#include "win_api.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

// The application-data folder points into a scratch folder for each test.
class PluginSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty scratch path must stop the test here, or the settings path would no longer lie
    // inside a folder the test owns.
    ASSERT_FALSE(m_folder.Path().empty());
    ::setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1);
  }

  // Built from the scratch folder, not from the environment variable. A test that points the
  // variable elsewhere has to spell out its own path.
  std::filesystem::path File() const { return m_folder.Path() / "Tamsorin" / "animation_config.ini"; }

  // Creates the settings folder first, because a test may plant a file before any settings code
  // has asked for the path.
  void WriteFile(const std::string& bytes) const {
    std::filesystem::create_directories(File().parent_path());
    WriteBytes(File(), bytes);
  }

  // The value as the file holds it; "<missing>" when the key is not there.
  std::wstring Value(const wchar_t* section, const wchar_t* key) const {
    wchar_t buffer[512];
    // The default text tells an absent key from one that is present but empty, which comes back as
    // an empty string. The profile call also strips one pair of enclosing quotes, so a test about
    // quoting has to look at the raw bytes instead.
    GetPrivateProfileStringW(section, key, L"<missing>", buffer, 512, File().wstring().c_str());
    return buffer;
  }

  // Declared before the folder and therefore destroyed after it.
  EnvironmentGuard m_guard{{"XDG_CONFIG_HOME"}};
  ScratchFolder m_folder;
};

// The initial values are what a load gives for a missing or empty file, so a test row sets only
// the fields its input changes.
struct Expected {
  bool historyHint = true;
  bool gd1LabelHint = true;
  bool stableMode = true;
  int mainPanelPage = 0;
  const wchar_t* language = L"";
  int lineStyle = 0;
  // Stays a visible style even when lineStyle is 6, the hidden one.
  int lastVisibleLineStyle = 0;
  double lineWidthLevel = 1.0;
};

void ExpectFields(const PluginSettings& settings, const Expected& expected, const std::string& what) {
  // Expected has no field for the pivot mode: it must be 1 whatever the file holds.
  EXPECT_EQ(settings.GetKeyframePivotMode(), 1) << what;
  EXPECT_EQ(settings.IsHistoryHintEnabled(), expected.historyHint) << what;
  EXPECT_EQ(settings.IsGd1LabelHintEnabled(), expected.gd1LabelHint) << what;
  EXPECT_EQ(settings.IsStableModeEnabled(), expected.stableMode) << what;
  EXPECT_EQ(settings.GetMainPanelActivePage(), expected.mainPanelPage) << what;
  EXPECT_EQ(settings.Language(), expected.language) << what;
  EXPECT_EQ(settings.GetLineStyle(), expected.lineStyle) << what;
  EXPECT_EQ(settings.GetLastVisibleLineStyle(), expected.lastVisibleLineStyle) << what;
  // Exact comparison of doubles works because the levels expected here are whole numbers, loaded
  // or default.
  EXPECT_EQ(settings.GetLineWidthLevel(), expected.lineWidthLevel) << what;
}

TEST_F(PluginSettingsTest, FileLivesInTheTamsorinFolder) {
  EXPECT_EQ(GetSettingsFilePath(), m_folder.Wide() + L"\\Tamsorin\\animation_config.ini");
  // The path query creates the folder as a side effect; the test itself does not make it.
  EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() / "Tamsorin"));
}

TEST_F(PluginSettingsTest, FreshAccountWithoutConfigurationFolderKeepsItsSettings) {
  // Neither "home" nor ".config" exists yet, so saving has to create three nested folders, not
  // just the last one.
  const std::filesystem::path config = m_folder.Path() / "home" / ".config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  PluginSettings settings;
  settings.SetLineStyle(3);
  ASSERT_TRUE(settings.Save());
  PluginSettings reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetLineStyle(), 3);
  EXPECT_TRUE(std::filesystem::is_regular_file(config / "Tamsorin" / "animation_config.ini"));
}

TEST_F(PluginSettingsTest, UnknownApplicationDataFolderFallsBackToTheCurrentFolder) {
  // Longer than a Windows path may be: the folder query fails.
  ::setenv("XDG_CONFIG_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
  // The slash and 300 letters make 301 characters, past the 260 of MAX_PATH. The test stops at the
  // query, since a save would land in the working directory of the test run.
  EXPECT_EQ(GetSettingsFilePath(), L".\\animation_config.ini");
}

TEST_F(PluginSettingsTest, NoFileGivesDefaultsAndTheFirstSaveWritesEveryKey) {
  PluginSettings settings;
  settings.SetLineStyle(4);
  settings.SetHistoryHintEnabled(false);
  // A missing file counts as a successful load, and the style 4 and the disabled hint set above
  // must not shine through it.
  ASSERT_TRUE(settings.Load());  // resets what was set before
  ExpectFields(settings, Expected{}, "no file");
  ASSERT_TRUE(settings.Save());
  struct Row {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  };
  const Row rows[] = {
      {L"ui", L"history_hint_enabled", L"1"},         {L"ui", L"gd1_label_hint_enabled", L"1"},
      {L"history", L"stable_mode_enabled", L"1"},     {L"ui", L"main_panel_active_page", L"0"},
      {L"ui", L"language", L""},                      {L"constraints", L"line_style", L"0"},
      {L"constraints", L"line_style_last_visible", L"0"}, {L"constraints", L"line_width_level", L"1"},
      {L"constraints", L"line_width_percent", L"100"},
  };
  // The language row expects an empty string, not "<missing>", so the key has to be written even
  // though it has no value.
  for (const Row& row : rows) EXPECT_EQ(Value(row.section, row.key), row.value) << row.key;
}

TEST_F(PluginSettingsTest, ReadsClampsAndFallsBackPerKey) {
  struct Row {
    const char* name;
    std::string file;
    Expected expected;
  };
  Expected hidden;
  // Style 9 is cut to 6, which means hidden. The last visible style is then taken from its own
  // key, here 4.
  hidden.lineStyle = 6;
  hidden.lastVisibleLineStyle = 4;
  Expected style3;
  // A visible style overrules the stored last visible one: 3 with a stored 1 gives 3 for both.
  style3.lineStyle = 3;
  style3.lastVisibleLineStyle = 3;
  Expected switchesOff;
  switchesOff.historyHint = false;
  switchesOff.gd1LabelHint = false;
  switchesOff.stableMode = false;
  Expected page;
  page.mainPanelPage = 4;
  page.language = L"zh-Hans";
  Expected gd1HintOff;
  gd1HintOff.gd1LabelHint = false;
  const auto level = [](double value) {
    Expected e;
    e.lineWidthLevel = value;
    return e;
  };
  // Percent 250 is 2.5 and becomes level 3, where rounding half to even would give 2; 1049 is
  // 10.49 and ends at 10. A level outside 1 to 10 gives way to the percent. The huge numbers catch
  // 32-bit wrapping: 4294967296 would wrap to 0 and switch the hint off, and 4294967298 would wrap
  // to 2, a valid page.
  const Row rows[] = {
      {"empty file", "", Expected{}},
      {"style 9 hides the lines and keeps the last visible one",
       "[constraints]\nline_style=9\nline_style_last_visible=4\n", hidden},
      {"a visible style is the last visible one", "[constraints]\nline_style=3\nline_style_last_visible=1\n", style3},
      {"negative style and too large last visible", "[constraints]\nline_style=-2\nline_style_last_visible=9\n", Expected{}},
      {"level 0 takes the percent", "[constraints]\nline_width_level=0\nline_width_percent=250\n", level(3)},
      {"a valid level wins over the percent", "[constraints]\nline_width_level=7\nline_width_percent=250\n", level(7)},
      {"level 11 without percent", "[constraints]\nline_width_level=11\n", level(1)},
      {"percent 150 rounds half away from zero", "[constraints]\nline_width_percent=150\n", level(2)},
      {"percent clamped high", "[constraints]\nline_width_percent=1049\nline_width_level=-1\n", level(10)},
      {"percent clamped low", "[constraints]\nline_width_percent=-500\n", level(1)},
      {"switches off", "[ui]\nhistory_hint_enabled=0\ngd1_label_hint_enabled=0\n[history]\nstable_mode_enabled=0\n",
       switchesOff},
      {"any non-zero number is on", "[ui]\nhistory_hint_enabled=7\n", Expected{}},
      {"the GD1 label hint is 0 or 1, else its default", "[ui]\ngd1_label_hint_enabled=-1\n", Expected{}},
      {"the GD1 label hint off", "[ui]\ngd1_label_hint_enabled=0\n", gd1HintOff},
      {"the GD1 label hint huge", "[ui]\ngd1_label_hint_enabled=4294967296\n", Expected{}},
      {"page stored as read, language", "[ui]\nmain_panel_active_page=4\nlanguage=zh-Hans\n", page},
      {"a negative page reads as 0", "[ui]\nmain_panel_active_page=-3\n", Expected{}},
      {"a page past 5 reads as 0", "[ui]\nmain_panel_active_page=6\n", Expected{}},
      {"a page wrapping into range reads as 0", "[ui]\nmain_panel_active_page=4294967298\n", Expected{}},
      {"a page that is no number reads as 0", "[ui]\nmain_panel_active_page=two\n", Expected{}},
  };
  for (const Row& row : rows) {
    WriteFile(row.file);
    // A new object per row keeps one row's values from hiding what the next row fails to set.
    PluginSettings settings;
    settings.Load();
    ExpectFields(settings, row.expected, row.name);
  }
}

TEST_F(PluginSettingsTest, BadFilesGiveDefaultsForWhatCannotBeRead) {
  Expected onlyStyle2;
  onlyStyle2.lineStyle = 2;
  onlyStyle2.lastVisibleLineStyle = 2;
  Expected historyOff;
  historyOff.historyHint = false;
  struct Row {
    const char* name;
    std::string file;
    Expected expected;
  };
  // The length is given because the text holds zero bytes, at which a plain literal would end. It
  // is the start of a [ui] section in big-endian UTF-16 with its byte order mark.
  const std::string utf16be("\xFE\xFF\0[\0u\0i\0]\0\n\0h", 14);
  // Damage must stay local: a bad value falls back alone, and the good line after a broken header
  // or a 5000-letter key still counts. A language that is too long or holds a control character is
  // dropped to empty rather than cut.
  const Row rows[] = {
      {"words where numbers belong keep the defaults",
       "[ui]\nhistory_hint_enabled=yes\ngd1_label_hint_enabled=\n[constraints]\nline_width_level=wide\n"
       "line_width_percent=x\nline_style=2\n",
       onlyStyle2},
      {"broken lines around a good one",
       "garbage before any section\n[broken header\n\x01\x02\xFF\xFE=\n[constraints]\nno equals sign\nline_style=2\n=\n",
       onlyStyle2},
      {"the first of two keys counts", "[ui]\nhistory_hint_enabled=0\nhistory_hint_enabled=1\n", historyOff},
      {"a language longer than any code", "[ui]\nlanguage=" + std::string(300, 'z') + "\n", Expected{}},
      {"a language holding a control character", "[ui]\nlanguage=f\rr\n", Expected{}},
      {"an over-long key names nothing", "[ui]\n" + std::string(5000, 'k') + "=0\nhistory_hint_enabled=0\n", historyOff},
      {"utf-16 big endian is unreadable", utf16be, Expected{}},
      {"binary noise", std::string("\0\x01\x02[\xC3\x28]\r\r\n\xEF\xBB\xBF", 13), Expected{}},
  };
  for (const Row& row : rows) {
    WriteFile(row.file);
    PluginSettings settings;
    settings.Load();
    ExpectFields(settings, row.expected, row.name);
  }
}

TEST_F(PluginSettingsTest, SaveRoundsTheLevelAndReloads) {
  PluginSettings settings;
  settings.SetLineWidthLevel(2.5);
  // The setter keeps the fraction; rounding to a whole level happens on the way to the file.
  EXPECT_EQ(settings.GetLineWidthLevel(), 2.5);
  settings.SetHistoryHintEnabled(false);
  settings.SetGd1LabelHintEnabled(false);
  settings.SetMainPanelActivePage(4);
  settings.SetLanguage(L"zh-Hant");
  settings.SetLineStyle(kLineStyleHidden);
  settings.SetLastVisibleLineStyle(5);
  settings.Save();
  EXPECT_EQ(Value(L"constraints", L"line_width_level"), L"3");
  // The percent follows the rounded level, 3 times 100, and not the 2.5 in memory, which would
  // give 250. The two keys therefore agree for a reader that knows only one of them.
  EXPECT_EQ(Value(L"constraints", L"line_width_percent"), L"300");

  PluginSettings reloaded;
  reloaded.Load();
  Expected expected;
  expected.historyHint = false;
  expected.gd1LabelHint = false;
  expected.mainPanelPage = 4;
  expected.language = L"zh-Hant";
  expected.lineStyle = 6;
  expected.lastVisibleLineStyle = 5;
  expected.lineWidthLevel = 3.0;
  ExpectFields(reloaded, expected, "reloaded");
}

TEST_F(PluginSettingsTest, EmptyLanguageIsWrittenBackEmpty) {
  WriteFile("[ui]\r\nlanguage=\r\nmain_panel_active_page=2\r\n");
  PluginSettings settings;
  settings.Load();
  settings.Save();
  // An absent key would read as "<missing>", so this also proves that the empty key was not
  // removed.
  EXPECT_EQ(Value(L"ui", L"language"), L"");
  EXPECT_EQ(Value(L"ui", L"main_panel_active_page"), L"2");
}

// ---- one whole file against other processes and hostile files ----

// A whole record that no mix of two others and no default equals.
void SetRecord(PluginSettings& settings, int tag) {
  // Tags run from 1 to 3, which keeps the page, style and level inside their valid ranges, so a
  // load returns them unchanged.
  settings.SetMainPanelActivePage(tag);
  settings.SetLanguage(ON_wString::FormatToString(L"lang%d", tag).Array());
  settings.SetLineStyle(tag);
  settings.SetLastVisibleLineStyle(tag);
  // One above the tag, because level 1 is the default and tag 1 would otherwise not differ from a
  // setting that was lost.
  settings.SetLineWidthLevel(tag + 1);
  // Tag 2 alone turns this hint off and tag 3 alone turns the next one off, so the switches also
  // tell the two writers apart.
  settings.SetHistoryHintEnabled(tag != 2);
  settings.SetGd1LabelHintEnabled(tag != 3);
}

// The tag of the whole record the settings hold, or 0 for anything else.
int RecordTag(const PluginSettings& settings) {
  const int tag = settings.GetMainPanelActivePage();
  // Page 0 is the default, so settings that fell back to defaults are rejected here, before a
  // record is built for comparison.
  if (tag < 1 || tag > 3) return 0;
  PluginSettings expected;
  SetRecord(expected, tag);
  const bool whole = settings.Language() == expected.Language() && settings.GetLineStyle() == tag &&
                     settings.GetLastVisibleLineStyle() == tag && settings.GetLineWidthLevel() == tag + 1 &&
                     settings.IsHistoryHintEnabled() == expected.IsHistoryHintEnabled() &&
                     settings.IsGd1LabelHintEnabled() == expected.IsGd1LabelHintEnabled();
  return whole ? tag : 0;
}

TEST_F(PluginSettingsTest, TwoProcessesSavingAtOnceLeaveOneProcesssSettingsWhole) {
  PluginSettings start;
  SetRecord(start, 1);
  // The children treat defaults as a failure, so a whole record must be on disk before the first
  // of them loads.
  ASSERT_TRUE(start.Save());
  PluginSettings check;
  check.Load();
  ASSERT_EQ(RecordTag(check), 1) << ReadBytes(File());

  constexpr int kRounds = 150;
  std::vector<pid_t> children;
  for (int tag : {2, 3}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on each path, so it does not run the fixture's destructors or
    // the rest of the test program, which belong to the parent.
    if (pid == 0) {
      // Each round loads what is there (which must be some whole record), then saves its own.
      for (int round = 0; round < kRounds; ++round) {
        PluginSettings settings;
        settings.Load();
        if (RecordTag(settings) == 0) ::_exit(10);
        SetRecord(settings, tag);
        if (!settings.Save()) ::_exit(11);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // One deadline is shared by both children, so the wait is bounded by about 60 seconds in total
  // and not per child.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t pid : children) {
    // If waitpid fails, the loop ends with -1 still in place. That value does not count as a
    // normal exit, so the check below fails instead of passing on an unset status.
    int status = -1;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "a saving process did not finish";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (exit 10: a load saw no whole record; 11: a save failed)";
  }
  PluginSettings last;
  last.Load();
  const int tag = RecordTag(last);
  // Tag 1 would mean that the starting record outlived 300 saves. Which child saves last is left
  // to chance, so either tag is right.
  EXPECT_TRUE(tag == 2 || tag == 3) << tag;
  // Nothing but the settings file is left in its folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(File().parent_path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"animation_config.ini"});
}

TEST_F(PluginSettingsTest, SaveWritesTheFileOnce) {
  WriteFile("; mine\r\n[ui]\r\nlanguage=fr\r\n");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Set after the file was planted, so that write is not counted. The folder is watched and not
  // the file, because a watch on the file would stay with the old one when a new file is moved
  // over its name.
  ASSERT_GE(::inotify_add_watch(watch, File().parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  PluginSettings settings;
  settings.Load();
  settings.SetMainPanelActivePage(3);
  ASSERT_TRUE(settings.Save());

  int writes = 0, replacements = 0;
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    // The descriptor does not block, so an empty queue ends the loop with an error return. The
    // save has finished by now and its events are already queued.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events for other names, such as a temporary file being written beside it, are passed over.
      if (event->len > 0 && std::string(event->name) == "animation_config.ini") {
        if (event->mask & IN_CLOSE_WRITE) ++writes;
        if (event->mask & IN_MOVED_TO) ++replacements;
      }
      // Records vary in length, because len counts the name with its zero padding. Stepping by the
      // header size alone would land inside the name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(writes, 0);  // never written in place
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(Value(L"ui", L"main_panel_active_page"), L"3");
  EXPECT_EQ(Value(L"ui", L"language"), L"fr");
}

TEST_F(PluginSettingsTest, AFifoOrAReadOnlyFileGivesDefaultsAndIsNotWritten) {
  std::filesystem::create_directories(File().parent_path());
  PluginSettings settings;
  // Starts as true so that the check for false below also fails if the callback did not run.
  bool saved = true;
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(File(), [&] {
    settings.Load();
    saved = settings.Save();
  }));
  ExpectFields(settings, Expected{}, "fifo");
  EXPECT_FALSE(saved);
  // The pipe must still be there: a save that moved a new file over the name would have replaced
  // it.
  EXPECT_EQ(std::filesystem::status(File()).type(), std::filesystem::file_type::fifo);
  // WriteFile below uses the same name, and opening a pipe for writing can wait for a reader.
  std::filesystem::remove(File());

  WriteFile("[ui]\r\nmain_panel_active_page=2\r\n");
  std::filesystem::permissions(File(), std::filesystem::perms::owner_read);
  settings.Load();
  settings.SetMainPanelActivePage(5);
  // Moving a new file over a read-only one needs rights on the folder only, so the system would
  // not refuse it. The save itself has to respect the file's mode.
  EXPECT_FALSE(settings.Save());
  EXPECT_EQ(ReadBytes(File()), "[ui]\r\nmain_panel_active_page=2\r\n");
}

TEST_F(PluginSettingsTest, AStrayCarriageReturnInTheLanguageDoesNotStopSaving) {
  WriteFile("[ui]\nlanguage=f\rr\nmain_panel_active_page=1\n");
  PluginSettings settings;
  settings.Load();
  settings.SetMainPanelActivePage(4);
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(Value(L"ui", L"main_panel_active_page"), L"4");
  // The load drops the damaged value to empty, and the save then replaces the broken line with
  // that empty value.
  EXPECT_EQ(Value(L"ui", L"language"), L"");
}

TEST_F(PluginSettingsTest, LanguagesReadBackAsSaved) {
  // Profile reading trims outer blanks and one pair of matching quotes. A language with outer
  // blanks, or enclosed in single or double quotes, is therefore stored inside an extra pair. A
  // lone or unmatched quote is not a pair and is stored as it is.
  const struct {
    const wchar_t* language;
    const wchar_t* stored;
  } rows[] = {{L"zh-Hans", L"zh-Hans"},   {L"my lang", L"my lang"},     {L" padded ", L"\" padded \""},
              {L"\"q\"", L"\"\"q\"\""},   {L"'a'", L"\"'a'\""},         {L"\"", L"\""},
              {L"\"open", L"\"open"}};
  for (const auto& row : rows) {
    PluginSettings settings;
    settings.SetLanguage(row.language);
    ASSERT_TRUE(settings.Save());
    // Searches the raw bytes, since reading through the profile call would remove the very quotes
    // being checked.
    EXPECT_EQ(ReadBytes(File()).find("language=" + ON_WideToUtf8(row.stored) + "\r\n") != std::string::npos, true)
        << ReadBytes(File());
    PluginSettings reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.Language(), row.language);
  }
}

TEST(PluginSettingsSetters, LastVisibleStyleAndWidthLevel) {
  PluginSettings settings;
  settings.SetLastVisibleLineStyle(4);
  settings.SetLastVisibleLineStyle(kLineStyleHidden);  // ignored
  EXPECT_EQ(settings.GetLastVisibleLineStyle(), 4);
  settings.SetLastVisibleLineStyle(8);
  // Only the hidden style is ignored; other values out of range reset the style, so 8 replaces the
  // 4 kept above with 0.
  EXPECT_EQ(settings.GetLastVisibleLineStyle(), 0);
  settings.SetLastVisibleLineStyle(-1);
  EXPECT_EQ(settings.GetLastVisibleLineStyle(), 0);

  // Levels are limited to 1 through 10, with fractions such as 7.25 kept. NaN compares false with
  // both limits, so an ordinary clamp could let it through; it has to become 1.
  const struct {
    double in, out;
  } levels[] = {{0.2, 1.0}, {12.0, 10.0}, {7.25, 7.25}, {std::numeric_limits<double>::quiet_NaN(), 1.0},
                {std::numeric_limits<double>::infinity(), 10.0}};
  for (const auto& row : levels) {
    settings.SetLineWidthLevel(row.in);
    EXPECT_EQ(settings.GetLineWidthLevel(), row.out) << row.in;
  }
}

}  // namespace
