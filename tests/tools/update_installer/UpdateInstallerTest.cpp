// The update installer stand-in as the plug-in starts it: the program with
// its named parameters, a package in the staging folder and an installation
// beside it. Each case checks what is installed afterwards (every file), the
// log's lines and the marker.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <regex>
#include <sstream>
#include <thread>

#include "UpdateInstaller.h"
#include "net/PluginFileExtension.h"
#include "platform/win/win_test_support.h"
#include "update_package_fixture.h"

// Handed on to each spawned program, which is how the pause variable set in SetUp reaches the
// installer.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using vorlane::updater::test::DeclareFirstEntrySize;
using vorlane::updater::test::FileBytes;
using vorlane::updater::test::FolderFiles;
using vorlane::updater::test::PackageEntry;
using vorlane::updater::test::PutFile;
using vorlane::updater::test::WritePackage;
using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;
using Files = std::map<std::string, std::string>;

const std::string kExt = kPluginFileExtension;
const std::string kPlugin = "libvorlane" + kExt;
// Start of the log line expected when the host's process no longer exists; the tests append the
// process id and a full stop.
const char kGone[] = "Wait-Process: Cannot find a process with the process identifier ";

// Starts the program; its standard error goes to `errors` (the null device
// when empty).
pid_t Spawn(const std::vector<std::string>& args, const fs::path& errors = {}) {
  std::vector<char*> argv;
  // posix_spawn wants non-const pointers. They point into the strings of args, which outlive the
  // call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is opened in the child only. O_TRUNC empties the file at each start, so Errors()
  // holds the output of the latest run alone.
  posix_spawn_file_actions_addopen(&actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value and may leave pid unspecified, so it is
  // set back to -1 for ExitCodeOf to recognise.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  // A failed spawn must not get as far as waitpid, where -1 means any child and could reap the
  // wrong one.
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit code and also gives -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process id that names no process: a child that has ended and been reaped.
pid_t EndedProcessId() {
  // Reaping matters: until its parent waits for it, an ended child keeps its process id.
  const pid_t pid = Spawn({"/bin/true"});
  ExitCodeOf(pid);
  return pid;
}

// The log's messages without their time stamps; each stamp must have the
// sortable form.
std::vector<std::string> LogMessages(const fs::path& log) {
  static const std::regex stamped(R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\] (.*))");
  std::vector<std::string> messages;
  std::istringstream lines(FileBytes(log));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // A line without a proper stamp is kept under a prefix rather than dropped, so the comparison
    // in the test fails and shows it.
    messages.push_back(std::regex_match(line, m, stamped) ? m[1].str() : "unstamped: " + line);
  }
  return messages;
}

// Builds a staging folder and an installation under one scratch root, runs the real program on
// them and reads back what it left. The installation holds an old plug-in file, a curve of the
// user's and an old language file, so a test can tell what was replaced, kept or moved. Tests with
// several cases call SetUp again for each one and clear the folders at the end of the loop body.
class UpdateInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VORLANE_UPDATE_INSTALLER_PAUSE_MS", "0", 1);
    m_staging = m_root.Path() / "VorlaneUpdater";
    m_install = m_root.Path() / "Plug-ins" / "Vorlane";
    fs::create_directories(m_staging);
    PutFile(m_install / kPlugin, "old plugin");
    PutFile(m_install / "RAZaza" / "Animation curve" / "mine.tmncurve", "my curve");
    PutFile(m_install / "RAZaza" / "lang" / "en.ini", "old language");
    // Taken once all the files are in place; refused packages must leave the installation equal to
    // this map.
    m_before = FolderFiles(m_install);
  }

  // The paths as the download passes them: the staging folder joined with a
  // backslash.
  std::string Staged(const std::string& name) const { return m_staging.string() + "\\" + name; }
  // The same file as Staged("Vorlane_update.zip"), spelled with the platform's separator: the
  // tests write and look for it here, while the installer is given the backslash form.
  fs::path Package() const { return m_staging / "Vorlane_update.zip"; }

  int RunInstaller(pid_t rhinoPid, const std::string& source, const std::string& dest,
                   const std::string& version = "1.2.0") {
    std::vector<std::string> args = {VORLANE_BIN_DIR "/vorlane-update-installer",
                                     "-RhinoPid", std::to_string(rhinoPid),
                                     "-SourcePath", source,
                                     "-DestPath", dest,
                                     "-LogPath", Staged("update_apply.log"),
                                     "-MarkerPath", Staged("update_success.json")};
    // An empty version leaves the parameter out altogether instead of passing an empty value.
    if (!version.empty()) args.insert(args.end(), {"-ExpectedVersion", version});
    return ExitCodeOf(Spawn(args, Errors()));
  }

  fs::path Errors() const { return m_root.Path() / "installer.err"; }
  // What the script's message box says, as the stand-in prints it.
  std::string FailureBox() const {
    // The log was passed with a backslash before its name, yet the message is expected to show the
    // path with a forward slash.
    return "Vorlane Update: Vorlane update failed. Please check the log:\n" + (m_staging / "update_apply.log").string() +
           "\n";
  }

  std::vector<std::string> Log() const { return LogMessages(m_staging / "update_apply.log"); }
  bool HasMarker() const { return fs::exists(m_staging / "update_success.json"); }

  EnvironmentGuard m_env{{"VORLANE_UPDATE_INSTALLER_PAUSE_MS"}};
  ScratchFolder m_root;
  fs::path m_staging;
  fs::path m_install;
  Files m_before;
};

// ---- packages that install ----

struct InstallCase {
  const char* label;
  std::vector<PackageEntry> entries;
  Files installed;  // the installation's files afterwards
};

TEST_F(UpdateInstallerTest, InstallsThePackagesPluginFileAndRuntimeFolder) {
  // What every case must end with whatever its package holds: the old plug-in file as a backup,
  // and the user's curve moved to the folder with the B suffix. The old en.ini is not among them,
  // since the runtime folder is replaced and not merged.
  const Files kept = {{kPlugin + ".bak", "old plugin"}, {"RAZaza/Animation curve B/mine.tmncurve", "my curve"}};
  const auto with = [&](Files files) {
    files.insert(kept.begin(), kept.end());
    return files;
  };
  // In the second case versions compare as numbers, so 1.1.10 beats 1.1.9 although it sorts lower
  // as text. The lower-case vorlane name still counts, and Helper9.9 loses despite its higher
  // number because of its name. In the third, razaza is found two folders down without regard to
  // case and its contents land in RAZaza, while docs is not installed.
  const InstallCase cases[] = {
      {"one top folder is unwrapped; the package's curve backup is not installed",
       {{"Vorlane_1.2.0/", "", PackageEntry::Folder},
        {"Vorlane_1.2.0/Vorlane1.2.0" + kExt, "plugin 1.2.0"},
        {"Vorlane_1.2.0/RAZaza/lang/en.ini", "new language"},
        {"Vorlane_1.2.0/RAZaza/Animation curve/Ease.tmncurve", "ease"},
        {"Vorlane_1.2.0/RAZaza/animation curve b/theirs.tmncurve", "not installed"}},
       with({{kPlugin, "plugin 1.2.0"},
             {"RAZaza/lang/en.ini", "new language"},
             {"RAZaza/Animation curve/Ease.tmncurve", "ease"}})},
      {"the greatest version of the Vorlane files at the root wins",
       {{"Vorlane1.1.7" + kExt, "1.1.7"},
        {"vorlane1.1.10" + kExt, "1.1.10"},
        {"Vorlane1.1.9" + kExt, "1.1.9"},
        {"Helper9.9" + kExt, "not a plug-in of ours"},
        {"RAZaza/AI/worker.ps1", "worker"},
        {"RAZaza/Animation curve B", "would replace the backup"}},
       with({{kPlugin, "1.1.10"}, {"RAZaza/AI/worker.ps1", "worker"}})},
      {"a runtime folder below the root is found",
       {{"Vorlane" + kExt, "plugin"}, {"payload/runtime/razaza/en.ini", "deep"}, {"docs/readme.txt", "docs"}},
       with({{kPlugin, "plugin"}, {"RAZaza/en.ini", "deep"}})},
  };
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();  // a fresh installation per case
    ASSERT_TRUE(WritePackage(Package(), c.entries));
    // With a host that has already ended, the installer has nothing to wait for and goes straight
    // on to the package.
    const pid_t gone = EndedProcessId();
    EXPECT_EQ(RunInstaller(gone, Staged("Vorlane_update.zip"), m_install.string() + "\\" + kPlugin), 0);
    EXPECT_EQ(FileBytes(Errors()), "");
    // The whole folder is compared, so a stray extra file fails the case as surely as a lost one.
    EXPECT_EQ(FolderFiles(m_install), c.installed);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Updater started. RhinoPid=" + std::to_string(gone),
                                               kGone + std::to_string(gone) + ".",
                                               "Rhino exited. Applying update...",
                                               "Zip update applied. DestDir=" + m_install.string()}));
    const std::string marker = FileBytes(m_staging / "update_success.json");
    EXPECT_TRUE(std::regex_match(marker, std::regex(R"(\{"expected_version":"1\.2\.0","time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d"\})")))
        << marker;
    // Success uses up the package and removes the unpacked copy; a refusal leaves the package in
    // staging.
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(fs::exists(m_staging / "extract"));
    fs::remove_all(m_root.Path() / "Plug-ins");
    // The log is appended to, so lines left here would break the next case's exact comparison, and
    // an old marker could pass for a new one.
    fs::remove(m_staging / "update_apply.log");
    fs::remove(m_staging / "update_success.json");
  }
}

// ---- packages and destinations that are refused ----

struct RefusedCase {
  const char* label;
  std::vector<PackageEntry> entries;
  std::string failure;      // the log's last line
  // False where the entry names or DestPath already decide the matter before unpacking; true where
  // the installer has to search the unpacked files first.
  bool unpacked;            // whether the extract folder was written
  std::string dest = "";    // the DestPath's file name; the plug-in's when empty
};

TEST_F(UpdateInstallerTest, RefusedPackagesLeaveTheInstallationUntouched) {
  // Complete enough to install by itself, so in the cases built on it the added entry or the
  // DestPath is the only ground for refusal.
  const std::vector<PackageEntry> good = {{"Vorlane2" + kExt, "plugin 2"}, {"RAZaza/en.ini", "new"}};
  const auto plus = [&](PackageEntry extra) {
    std::vector<PackageEntry> entries = good;
    entries.push_back(extra);
    return entries;
  };
  // Paths are counted from the extract folder inside staging. Two steps up reach the scratch root,
  // so the first entry would land on the installed plug-in file; RAZaza/../../../evil.txt steps
  // out of RAZaza, extract and staging, and would land in the root, where the loop looks for it.
  // Rhino.EXE shows that the host's name is matched without regard to case.
  const RefusedCase cases[] = {
      {"zip slip", plus({"../../Plug-ins/Vorlane/" + kPlugin, "evil"}),
       "Unsafe entry in update zip: ../../Plug-ins/Vorlane/" + kPlugin, false},
      {"zip slip inside a path", plus({"RAZaza/../../../evil.txt", "evil"}),
       "Unsafe entry in update zip: RAZaza/../../../evil.txt", false},
      {"backslash zip slip", plus({"RAZaza\\..\\..\\evil.txt", "evil"}),
       "Unsafe entry in update zip: RAZaza\\..\\..\\evil.txt", false},
      {"absolute path", plus({"/tmp/evil.txt", "evil"}), "Unsafe entry in update zip: /tmp/evil.txt", false},
      {"drive path", plus({"C:/evil.txt", "evil"}), "Unsafe entry in update zip: C:/evil.txt", false},
      {"link", plus({"RAZaza/lang", "../../../../etc", PackageEntry::Link}), "Link in update zip: RAZaza/lang", false},
      {"no plug-in file", {{"Readme.txt", "r"}, {"RAZaza/en.ini", "new"}}, "Vorlane " + kExt + " not found in update zip",
       true},
      {"plug-in file below the root only", {{"bin/Vorlane2" + kExt, "p"}, {"RAZaza/en.ini", "new"}},
       "Vorlane " + kExt + " not found in update zip", true},
      {"no runtime folder", {{"Vorlane2" + kExt, "plugin 2"}, {"lang/en.ini", "new"}},
       "RAZaza folder not found in update zip", true},
      {"DestPath is the host's program", good, "Refusing to overwrite Rhino.exe", false, "Rhino.EXE"},
      {"DestPath is not a plug-in file", good, "Refusing to overwrite non-" + kExt + " DestPath", false,
       "Vorlane.dll"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    ASSERT_TRUE(WritePackage(Package(), c.entries));
    const pid_t gone = EndedProcessId();
    const std::string dest = m_install.string() + "\\" + (c.dest.empty() ? kPlugin : c.dest);
    EXPECT_EQ(RunInstaller(gone, Staged("Vorlane_update.zip"), dest), 1);
    EXPECT_EQ(FolderFiles(m_install), m_before);
    const std::vector<std::string> log = Log();
    // Stops the test here when the log is shorter, since the next line reads its fourth entry.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3], c.failure);
    EXPECT_EQ(FileBytes(Errors()), FailureBox());
    EXPECT_FALSE(HasMarker());
    EXPECT_TRUE(fs::exists(Package()));
    EXPECT_EQ(fs::exists(m_staging / "extract"), c.unpacked);
    EXPECT_FALSE(fs::exists(m_root.Path() / "evil.txt"));
    fs::remove_all(m_root.Path() / "Plug-ins");
    fs::remove_all(m_staging);
  }
}

// Packages whose bytes lie: an entry declaring about 4 GiB, a central
// directory cut short.
TEST_F(UpdateInstallerTest, DamagedPackagesAreRefusedBeforeAnythingIsUnpacked) {
  struct Damage {
    const char* label;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(const fs::path&);
    std::string failurePrefix;
  };
  // 0xFFFFFFF0 is 4294967280 bytes, 16 short of 4 GiB, while the entry's real content is the
  // single byte x; the refusal thus rests on the declared size. A zip's end record takes 22 bytes
  // when it has no comment, so cutting 30 removes it together with the tail of the central
  // directory.
  const Damage cases[] = {
      {"an entry declaring 4 GiB", [](const fs::path& p) { DeclareFirstEntrySize(p, 0xFFFFFFF0u); },
       "Update zip is larger than 1 GiB"},
      {"a cut central directory", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 30); },
       "Update zip cannot be read: "},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    ASSERT_TRUE(WritePackage(Package(), {{"RAZaza/big.bin", "x"}, {"Vorlane2" + kExt, "plugin 2"}}));
    c.damage(Package());
    EXPECT_EQ(RunInstaller(EndedProcessId(), Staged("Vorlane_update.zip"), m_install.string() + "/" + kPlugin), 1);
    EXPECT_EQ(FolderFiles(m_install), m_before);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    // Only the beginning is compared, as the reason that follows "cannot be read" is left open.
    EXPECT_EQ(log[3].rfind(c.failurePrefix, 0), 0u) << log[3];
    EXPECT_FALSE(fs::exists(m_staging / "extract"));
    EXPECT_FALSE(HasMarker());
    EXPECT_EQ(FileBytes(Errors()), FailureBox());
    // Clearing staging is enough: the installation was just found unchanged, and SetUp writes its
    // files again.
    fs::remove_all(m_staging);
  }
}

// A package that is not a .zip is the plug-in file itself: copied over the
// installed one after its backup; the runtime folder stays.
TEST_F(UpdateInstallerTest, AnotherFileIsCopiedOverThePluginFile) {
  PutFile(m_staging / ("Vorlane_new" + kExt), "copied plugin");
  const std::string dest = m_install.string() + "\\" + kPlugin;
  EXPECT_EQ(RunInstaller(EndedProcessId(), Staged("Vorlane_new" + kExt), dest, ""), 0);
  // Starting from the earlier files states that the runtime folder stays as it was: the curve is
  // not moved to a backup folder and the old en.ini survives.
  Files expected = m_before;
  expected[kPlugin] = "copied plugin";
  expected[kPlugin + ".bak"] = "old plugin";
  EXPECT_EQ(FolderFiles(m_install), expected);
  EXPECT_EQ(Log().back(), "Copy complete. Dest=" + (m_install / kPlugin).string());
  // No version was passed, so the marker carries an empty one. The time has 19 characters: 10 for
  // the date, the T and 8 for the clock.
  EXPECT_TRUE(std::regex_match(FileBytes(m_staging / "update_success.json"),
                               std::regex(R"(\{"expected_version":"","time":"[0-9T:-]{19}"\})")));
  EXPECT_FALSE(fs::exists(m_staging / ("Vorlane_new" + kExt)));
}

// The installer waits for the host's process; one that has ended but is not
// yet reaped by its parent counts as ended.
TEST_F(UpdateInstallerTest, WaitsForTheHostProcessToEnd) {
  ASSERT_TRUE(WritePackage(Package(), {{"Vorlane2" + kExt, "plugin 2"}, {"RAZaza/en.ini", "new"}}));
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);  // the installer must not hold the gate open
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {  // the "host": runs until its gate closes
    ::close(gate[1]);
    char byte;
    // The read blocks while a write end of the pipe is open. The child has closed its own copy
    // above, so the test's close of the last one ends the loop.
    while (::read(gate[0], &byte, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(gate[0]);
  // Also covers the other accepted spellings: a parameter name in lower case, a value joined to
  // its name by a colon, and a DestPath with forward slashes.
  const pid_t installer = Spawn({VORLANE_BIN_DIR "/vorlane-update-installer", "-rhinopid", std::to_string(host),
                                 "-SourcePath:" + Staged("Vorlane_update.zip"), "-DestPath",
                                 (m_install / kPlugin).string(), "-LogPath", Staged("update_apply.log"),
                                 "-MarkerPath", Staged("update_success.json")});
  ASSERT_GT(installer, 0);
  // Until the installer has logged its start, then while the host runs,
  // nothing is installed. The wait is on the installer, not on a clock: it
  // ends once the first line is whole (a line is appended in more than one
  // write) or the installer has ended without one.
  const auto started = [&] {
    const std::string bytes = FileBytes(m_staging / "update_apply.log");
    return !bytes.empty() && bytes.back() == '\n';
  };
  const auto ended = [&] {
    siginfo_t info{};
    // WNOWAIT leaves the ended installer unreaped, so the waitpid and ExitCodeOf calls below can
    // still collect it. With WNOHANG the call also returns 0 when nothing has ended, and then
    // si_pid stays 0.
    return ::waitid(P_PID, static_cast<id_t>(installer), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  };
  while (!started() && !ended()) std::this_thread::yield();
  // Exactly one line: the one about the host's exit must not be there yet.
  ASSERT_EQ(Log(), std::vector<std::string>{"Updater started. RhinoPid=" + std::to_string(host)});
  int status = 0;
  // 0 means that the installer is still running; an ended one would return its process id.
  EXPECT_EQ(::waitpid(installer, &status, WNOHANG), 0);
  EXPECT_EQ(FolderFiles(m_install), m_before);

  ::close(gate[1]);  // the host ends; it is reaped only after the installer is done
  // The host is still an unreaped child of this test during this wait, so an installer that took
  // it for running would never finish.
  EXPECT_EQ(ExitCodeOf(installer), 0);
  EXPECT_EQ(ExitCodeOf(host), 0);
  // Three lines, without the one about a process that cannot be found, because the host existed
  // when the installer began to wait.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Updater started. RhinoPid=" + std::to_string(host),
                                             "Rhino exited. Applying update...",
                                             "Zip update applied. DestDir=" + m_install.string()}));
  EXPECT_EQ(FileBytes(m_install / kPlugin), "plugin 2");
}

TEST_F(UpdateInstallerTest, BadParametersAreAUsageError) {
  const std::string tool = VORLANE_BIN_DIR "/vorlane-update-installer";
  const std::string log = Staged("update_apply.log");
  // In order: a process id with trailing letters, no MarkerPath, a MarkerPath without its value,
  // and the unknown name -Source in place of -SourcePath.
  const std::vector<std::vector<std::string>> cases = {
      {tool, "-RhinoPid", "12x", "-SourcePath", "a.zip", "-DestPath", "b", "-LogPath", log, "-MarkerPath", "m"},
      {tool, "-RhinoPid", "1", "-SourcePath", "a.zip", "-DestPath", "b", "-LogPath", log},
      {tool, "-RhinoPid", "1", "-SourcePath", "a.zip", "-DestPath", "b", "-LogPath", log, "-MarkerPath"},
      {tool, "-RhinoPid", "1", "-Source", "a.zip", "-DestPath", "b", "-LogPath", log, "-MarkerPath", "m"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(ExitCodeOf(Spawn(args)), 64) << args[3];
    // Each case names a log path, yet none may be written: the parameters are judged before the
    // log is opened.
    EXPECT_FALSE(fs::exists(m_staging / "update_apply.log"));
  }
}

// ---- the version of a file name ----

TEST(UpdateInstallerVersionTest, DigitGroupsOfTheName) {
  // Any run of digits starts a group whatever separates them, and groups not present count as 0.
  // The name with five groups keeps the first four. A group keeps its first six digits, so
  // 12345678 becomes 123456 and its last two digits do not start a new group.
  const std::pair<const char*, std::array<int, 4>> cases[] = {
      {"Vorlane", {0, 0, 0, 0}},
      {"Vorlane1.1.10", {1, 1, 10, 0}},
      {"Vorlane_v2-0-3-4-5", {2, 0, 3, 4}},
      {"Vorlane12345678.9", {123456, 9, 0, 0}},
      {"007", {7, 0, 0, 0}},
  };
  for (const auto& [name, version] : cases) EXPECT_EQ(vorlane::updater::NameVersion(name), version) << name;
}

}  // namespace
