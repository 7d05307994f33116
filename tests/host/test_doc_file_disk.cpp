// The host's document file on disk: how Save replaces a file and what Open
// refuses before reading, in process and through vorlane-host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>

#include "doc_file.h"
#include "host/host_test_util.h"
#include "platform/win/win_test_support.h"
#include "rhinoSdk.h"

using namespace vorlane::host;
using vorlane::host::test::HostRun;
using vorlane::host::test::BinPath;
using vorlane::host::test::ScopedEnv;
using vorlane::win::test::ModeOf;
using vorlane::host::test::ReadFileBytes;
using vorlane::host::test::RunHostProgram;
using vorlane::host::test::TempDir;
using vorlane::host::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {


std::size_t EntryCount(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Bytes this process has read through read(2) so far.
long long BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// A small document with one point.
std::unique_ptr<CRhinoDoc> PointDocument() {
  auto doc = std::make_unique<CRhinoDoc>();
  doc->AddPointObject(ON_3dPoint(1, 2, 3));
  return doc;
}

}  // namespace

TEST(DocumentOnDisk, SaveKeepsPermissionsAndRefusesAReadOnlyFile) {
  TempDir dir;
  auto doc = PointDocument();
  const std::string path = dir.File("private.vdoc");
  WriteFileBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  std::wstring error;
  ASSERT_TRUE(WriteDocumentFile(*doc, ON_Utf8ToWide(path), error)) << ON_WideToUtf8(error);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_NE(ReadFileBytes(path), "old");

  const std::string readOnly = dir.File("read-only.vdoc");
  WriteFileBytes(readOnly, "keep");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_FALSE(WriteDocumentFile(*doc, ON_Utf8ToWide(readOnly), error));
  EXPECT_EQ(error, ON_Utf8ToWide(readOnly) + L" cannot be written (Permission denied)");
  EXPECT_EQ(ReadFileBytes(readOnly), "keep");
  EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

TEST(DocumentOnDisk, SaveNeverFollowsALinkBesideTheTargetAndTakesLongNames) {
  TempDir dir;
  auto doc = PointDocument();
  const std::string victim = dir.File("victim");
  WriteFileBytes(victim, "not yours");
  // Links at the names a writer might pick from the target's name and the process id.
  const std::string target = dir.File("scene.vdoc");
  for (const std::string& planted : {target + ".~tmp" + std::to_string(::getpid()), target + ".tmp", target + "~"})
    fs::create_symlink(victim, planted);
  std::wstring error;
  ASSERT_TRUE(WriteDocumentFile(*doc, ON_Utf8ToWide(target), error)) << ON_WideToUtf8(error);
  EXPECT_EQ(ReadFileBytes(victim), "not yours");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(EntryCount(dir.Path()), 5u);

  const std::string longName = dir.File(std::string(246, 'd') + ".vdoc");  // 250 bytes
  ASSERT_TRUE(WriteDocumentFile(*doc, ON_Utf8ToWide(longName), error)) << ON_WideToUtf8(error);
  ASSERT_TRUE(WriteDocumentFile(*doc, ON_Utf8ToWide(longName), error)) << ON_WideToUtf8(error);
  std::unique_ptr<CRhinoDoc> again = ReadDocumentFile(ON_Utf8ToWide(longName), error);
  ASSERT_TRUE(again) << ON_WideToUtf8(error);
  EXPECT_EQ(again->ObjectCount(), 1);
}

TEST(DocumentOnDisk, OpenRefusesAFifoWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.vdoc");
  std::wstring error;
  std::unique_ptr<CRhinoDoc> doc;
  EXPECT_TRUE(vorlane::win::test::ReturnsWithoutWaitingOnFifo(fifo, [&] { doc = ReadDocumentFile(ON_Utf8ToWide(fifo), error); }));
  EXPECT_FALSE(doc);
  EXPECT_EQ(error, ON_Utf8ToWide(fifo) + L" cannot be read (Invalid argument)");
}

TEST(DocumentOnDisk, OpenReadsOnlyTheHeaderOfALargeNonDocument) {
  TempDir dir;
  const std::string big = dir.File("big.bin");
  WriteFileBytes(big, "NOT A DOCUMENT..");
  fs::resize_file(big, 1000000000);  // sparse
  std::wstring error;
  const long long before = BytesReadByProcess();
  ASSERT_GE(before, 0);
  EXPECT_FALSE(ReadDocumentFile(ON_Utf8ToWide(big), error));
  EXPECT_LT(BytesReadByProcess() - before, 1 << 20);
  EXPECT_EQ(error, ON_Utf8ToWide(big) + L" is not a valid document (no document header)");

  fs::resize_file(big, (std::uintmax_t{1} << 30) + 1);
  EXPECT_FALSE(ReadDocumentFile(ON_Utf8ToWide(big), error));
  EXPECT_EQ(error, ON_Utf8ToWide(big) + L" cannot be read (File too large)");
}

TEST(DocumentOnDisk, HostSaveOverAReadOnlyFileFailsAndLeavesIt) {
  TempDir dir;
  const std::string target = dir.File("locked.vdoc");
  WriteFileBytes(target, "locked");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const HostRun run = RunHostProgram({"--plugin", "none", "-c", "Point 0,0,0", "-c", "Save " + target});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Save failed: " + target + " cannot be written (Permission denied).\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(target), "locked");
  EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

namespace {

// Runs vorlane-host with its files limited to `maxFileBytes` (RLIMIT_FSIZE):
// a write past the limit kills it with SIGXFSZ, as a kill in the middle of a
// Save would. The signal that ended it, or 0.
int RunHostKilledPastFileSize(const std::vector<std::string>& args, rlim_t maxFileBytes) {
  std::vector<std::string> all{BinPath("vorlane-host")};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit size{maxFileBytes, maxFileBytes}, core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &core);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The id of a process that has ended.
pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

// A Save killed while it writes leaves the file it replaces whole and nothing
// beside it: the new bytes go to a file that has no name until it is complete.
TEST(DocumentOnDisk, SaveKilledWhileItWritesLeavesTheTargetWholeAndNothingBeside) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
  const std::string target = dir.File("scene.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Point 1,2,3", "--save", target}).exitCode, 0);
  const std::string before = ReadFileBytes(target);
  ASSERT_LT(before.size(), 16384u);
  std::vector<std::string> args{"--open", target};
  for (int i = 0; i < 40; ++i) args.insert(args.end(), {"-c", "Sphere " + std::to_string(3 * i) + ",0,0 1"});
  args.insert(args.end(), {"--save", target});
  EXPECT_EQ(RunHostKilledPastFileSize(args, 16384), SIGXFSZ);
  EXPECT_EQ(ReadFileBytes(target), before);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.path().filename() != "config") names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"scene.vdoc"});
}

// Where a temporary must have a name while it is written, the next save in
// its folder removes those whose writer is gone, and only those.
TEST(DocumentOnDisk, SaveRemovesTheTemporariesOfSavesThatWereKilled) {
  TempDir dir;
  auto doc = PointDocument();
  const std::string stale = dir.File(".~k3j9x0ab." + std::to_string(EndedProcessId()));
  const std::string live = dir.File(".~k3j9x0ab." + std::to_string(::getpid()));
  const std::string others[] = {dir.File(".~k3j9x0a." + std::to_string(EndedProcessId())), dir.File(".~K3J9X0AB.1x"),
                                dir.File("notes.~k3j9x0ab.1")};
  for (const std::string& path : {stale, live}) WriteFileBytes(path, "partial");
  for (const std::string& path : others) WriteFileBytes(path, "someone's");
  std::wstring error;
  ASSERT_TRUE(WriteDocumentFile(*doc, ON_Utf8ToWide(dir.File("scene.vdoc")), error)) << ON_WideToUtf8(error);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  for (const std::string& path : others) EXPECT_EQ(ReadFileBytes(path), "someone's") << path;
  EXPECT_EQ(EntryCount(dir.Path()), 5u);
}
