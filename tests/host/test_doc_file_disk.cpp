// The host's document file on disk: how Save replaces a file and what Open
// refuses before reading, in process and through vorlane-host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "doc_file.h"
#include "host/host_test_util.h"
#include "platform/win/win_test_support.h"
#include "rhinoSdk.h"

using namespace vorlane::host;
using vorlane::host::test::HostRun;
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
