/*
 * Checks on a real file system that whole-file replacement, reading and copying behave as
 * promised. A test builds a scratch folder, makes one call, then looks at the bytes, the
 * permission bits and the folder's entries, so that a leftover temporary or a half-done change
 * shows. Narrow-path calls report an errno value or a status, while the wide Win32-style calls
 * return a flag and set the last error. The last test takes replacement apart into its prepare,
 * write and commit steps.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "win_api.h"
#include "win_files.h"

using vorlane::win::FileReadStatus;
using vorlane::win::test::ModeOf;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ReturnsWithoutWaitingOnFifo;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace fs = std::filesystem;

namespace {

// Every entry of a folder, so that a leftover temporary file shows.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes this process has read through read(2) so far.
long long BytesReadByProcess() {
  // Lines there look like "rchar: 123", so the stream splits them into a name with its colon and a
  // number. Where the file cannot be read the loop ends at once and -1 tells the caller that no
  // measurement exists.
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// Returns 0 on success or an errno value. By default the folder flush is finished before the
// return.
int Replace(const fs::path& path, const std::string& bytes,
            vorlane::win::FolderFlush flush = vorlane::win::FolderFlush::BeforeReturn) {
  return vorlane::win::ReplaceFileBytes(path.string(), bytes.data(), bytes.size(), flush);
}

}  // namespace

TEST(WholeFiles, ReplaceKeepsPermissionsAndLeavesNothingBeside) {
  ScratchFolder folder;
  const fs::path file = folder.Path() / "private.ini";
  WriteBytes(file, "old");
  // 0600 is not what a new file would get under the usual umask, so finding it afterwards shows
  // that the mode was carried over from the old file.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(Replace(file, "new bytes"), 0);
  EXPECT_EQ(ReadBytes(file), "new bytes");
  EXPECT_EQ(ModeOf(file), 0600u);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // Empty content is a valid replacement: the file stays, with length 0 and its mode.
  ASSERT_EQ(Replace(file, ""), 0);
  EXPECT_EQ(ReadBytes(file), "");
  EXPECT_EQ(ModeOf(file), 0640u);

  // A new file gets the usual mode less the umask.
  const mode_t mask = ::umask(022);
  ASSERT_EQ(Replace(folder.Path() / "fresh", "x"), 0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(folder.Path() / "fresh"), 0644u);
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"fresh", "private.ini"}));
}

TEST(WholeFiles, AReplacementLeavingItsFolderFlushToTheBackgroundIsWholeOnReturn) {
  ScratchFolder first, second;
  // Alternates between two folders, so that later replacements may meet folders whose flush is
  // still outstanding. Contents, mode and entries are checked before any wait for the flushes.
  for (int round = 0; round < 3; ++round) {
    for (const fs::path& folder : {first.Path(), second.Path()}) {
      const fs::path file = folder / "private.ini";
      if (round == 0) {
        WriteBytes(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
      }
      const std::string bytes = "round " + std::to_string(round) + " of " + folder.filename().string();
      ASSERT_EQ(Replace(file, bytes, vorlane::win::FolderFlush::InBackground), 0);
      EXPECT_EQ(ReadBytes(file), bytes);
      EXPECT_EQ(ModeOf(file), 0600u);
      EXPECT_EQ(Entries(folder), std::vector<std::string>{"private.ini"});
    }
  }
  // Returns once the flushes handed over have run, also when there is none left.
  vorlane::win::FlushPendingFolders();
  vorlane::win::FlushPendingFolders();
}

TEST(WholeFiles, ReplaceRefusesWhatItMustNotWriteAndLeavesItUntouched) {
  ScratchFolder folder;
  // Renaming a new file over this one needs write permission on the folder only, so the read-only
  // bit protects nothing unless the replacement checks it itself.
  const fs::path readOnly = folder.Path() / "read-only.ini";
  WriteBytes(readOnly, "keep me");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const fs::path fifo = folder.Path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder.Path() / "sub");
  struct Row {
    fs::path target;
    int error;
  };
  // The targets are a read-only file, a pipe, a folder and a path whose parent does not exist,
  // each with its own errno value.
  const Row rows[] = {{readOnly, EACCES},
                      {fifo, EINVAL},
                      {folder.Path() / "sub", EISDIR},
                      {folder.Path() / "missing" / "x.ini", ENOENT}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target.string());
    EXPECT_EQ(Replace(row.target, "new"), row.error);
  }
  EXPECT_EQ(ReadBytes(readOnly), "keep me");
  EXPECT_EQ(ModeOf(readOnly), 0444u);
  // The list proves two things: no temporary stayed behind, and the folder "missing" was not
  // created.
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"pipe", "read-only.ini", "sub"}));

  // Cleared first, so the code read below can only come from this call and not from an earlier
  // failure.
  SetLastError(0);
  EXPECT_FALSE(vorlane::win::ReplaceFileBytes(readOnly.wstring().c_str(), "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(WholeFiles, ReplaceThroughALinkKeepsTheLinkAndNameLengthsNearTheLimitWork) {
  ScratchFolder folder;
  const fs::path real = folder.Path() / "real.ini";
  WriteBytes(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  fs::create_symlink(real, folder.Path() / "link.ini");
  // A rename onto the link's own path would swap the link for a plain file and leave real.ini old.
  // The target has to be resolved first.
  ASSERT_EQ(Replace(folder.Path() / "link.ini", "through the link"), 0);
  EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.ini"));
  EXPECT_EQ(ReadBytes(real), "through the link");
  EXPECT_EQ(ModeOf(real), 0600u);

  // File names are commonly limited to 255 bytes. A temporary named by adding more than 5
  // characters to this one would be too long to create.
  const fs::path longName = folder.Path() / std::string(250, 'n');
  ASSERT_EQ(Replace(longName, "first"), 0);
  ASSERT_EQ(Replace(longName, "second"), 0);
  EXPECT_EQ(ReadBytes(longName), "second");
}

TEST(WholeFiles, ReadChecksKindSizeAndHeaderBeforeTheBody) {
  ScratchFolder folder;
  const fs::path file = folder.Path() / "doc.bin";
  WriteBytes(file, "HEADER+body");
  fs::create_directory(folder.Path() / "sub");
  struct Row {
    fs::path path;
    std::size_t maxBytes;
    std::string header;
    FileReadStatus status;
    int error;
    std::string bytes;
  };
  // The file holds 11 bytes, so a limit of 11 passes and 10 is too large. An empty header asks for
  // no check, and a header longer than the file counts as a wrong one.
  const Row rows[] = {
      {file, 100, "", FileReadStatus::Ok, 0, "HEADER+body"},
      {file, 100, "HEADER", FileReadStatus::Ok, 0, "HEADER+body"},
      {file, 11, "HEADER", FileReadStatus::Ok, 0, "HEADER+body"},
      {file, 10, "", FileReadStatus::TooLarge, EFBIG, ""},
      {file, 100, "HEADEX", FileReadStatus::WrongHeader, 0, ""},
      {file, 100, "HEADER+body and more", FileReadStatus::WrongHeader, 0, ""},
      {folder.Path() / "sub", 100, "", FileReadStatus::NotRegular, EISDIR, ""},
      {folder.Path() / "none", 100, "", FileReadStatus::CannotOpen, ENOENT, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string() + " max " + std::to_string(row.maxBytes) + " header " + row.header);
    // Filled beforehand to show that a failed read empties the output instead of leaving old
    // content in it.
    std::string bytes = "stale";
    const vorlane::win::FileReadResult result = vorlane::win::ReadRegularFile(row.path.string(), row.maxBytes, row.header, bytes);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.error, row.error);
    EXPECT_EQ(bytes, row.bytes);
  }
}

TEST(WholeFiles, ALargeFileOfAnotherKindCostsOnlyItsHeader) {
  ScratchFolder folder;
  const fs::path big = folder.Path() / "big.bin";
  {
    // The inner scope closes the stream, so its 16 bytes are in the file before it is resized.
    std::ofstream out(big, std::ios::binary);
    out << "NOT-THE-HEADER..";
  }
  fs::resize_file(big, std::uintmax_t{256} << 20);  // sparse: costs no disk
  std::string bytes;
  const long long before = BytesReadByProcess();
  ASSERT_GE(before, 0);
  // The limit of 1 GiB lets the 256 MiB file pass the size check, so the refusal has to come from
  // the 16 header bytes.
  EXPECT_EQ(vorlane::win::ReadRegularFile(big.string(), std::size_t{1} << 30, "VORLANE-HOST-DOC", bytes).status,
            FileReadStatus::WrongHeader);
  // The counter covers the whole process, including the reads of /proc, so the bound is a loose 1
  // MiB, still far below 256 MiB.
  EXPECT_LT(BytesReadByProcess() - before, 1 << 20);
}

TEST(WholeFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  ScratchFolder folder;
  vorlane::win::FileReadResult result;
  // The read runs on another thread. The helper waits for it to finish before returning, so result
  // can be checked afterwards without a lock.
  EXPECT_TRUE(ReturnsWithoutWaitingOnFifo(folder.Path() / "read", [&] {
    std::string bytes;
    result = vorlane::win::ReadRegularFile((folder.Path() / "read").string(), 100, "", bytes);
  }));
  EXPECT_EQ(result.status, FileReadStatus::NotRegular);
  EXPECT_EQ(result.error, EINVAL);

  HANDLE handle = nullptr;
  DWORD error = 0;
  EXPECT_TRUE(ReturnsWithoutWaitingOnFifo(folder.Path() / "handle", [&] {
    handle = CreateFileW((folder.Path() / "handle").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    // Read inside the lambda, because Win32 keeps the last error per thread and the test's own
    // thread would not see it.
    error = GetLastError();
  }));
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

TEST(WholeFiles, ACopyOverAFileReplacesItSafely) {
  ScratchFolder folder;
  WriteBytes(folder.Path() / "source.ini", "new");
  WriteBytes(folder.Path() / "private.ini", "old");
  WriteBytes(folder.Path() / "locked.ini", "locked");
  ASSERT_EQ(::chmod((folder.Path() / "private.ini").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((folder.Path() / "locked.ini").c_str(), 0444), 0);
  // FALSE allows overwriting. The target keeps its own 0600 and does not take the source's mode.
  ASSERT_TRUE(CopyFileW(folder.Wide("source.ini").c_str(), folder.Wide("private.ini").c_str(), FALSE));
  EXPECT_EQ(ReadBytes(folder.Path() / "private.ini"), "new");
  EXPECT_EQ(ModeOf(folder.Path() / "private.ini"), 0600u);
  SetLastError(0);
  EXPECT_FALSE(CopyFileW(folder.Wide("source.ini").c_str(), folder.Wide("locked.ini").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(folder.Path() / "locked.ini"), "locked");
  SetLastError(0);
  EXPECT_FALSE(CopyFileW(folder.Wide("missing.ini").c_str(), folder.Wide("private.ini").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"locked.ini", "private.ini", "source.ini"}));
}

// A writer that opens the temporary by its path gets a named one, of the
// pattern whose stale copies every replacement in the folder removes, and
// the target changes only at the commit.
TEST(WholeFiles, AReplacementInTwoStepsRemovesStaleTemporariesAndCommitsWhole) {
  ScratchFolder folder;
  // The child ends at once and is reaped, which yields the id of a process that no longer runs.
  // With _exit it leaves without flushing buffers or running exit handlers copied from the test
  // process.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Has the form of a temporary: ".~", eight characters, a dot and the id of the process that made
  // it. Its owner is gone, so preparing a replacement must remove it.
  WriteBytes(folder.Path() / (".~k3j9x0ab." + std::to_string(ended)), "killed export's");
  WriteBytes(folder.Path() / "scene.abc", "old");
  ASSERT_EQ(::chmod((folder.Path() / "scene.abc").c_str(), 0640), 0);

  vorlane::win::FileReplacement replacement;
  ASSERT_EQ(vorlane::win::PrepareFileReplacement((folder.Path() / "scene.abc").string(), replacement), 0);
  const std::string name = fs::path(replacement.temporary).filename().string();
  EXPECT_EQ(name.substr(0, 2), ".~");
  // Position 10 follows the 2 characters of ".~" and the 8 after them. The id is that of the
  // running process, which marks the temporary as still in use.
  EXPECT_EQ(name.substr(10), "." + std::to_string(::getpid()));
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{name, "scene.abc"}));
  // The target's mode is already on the temporary before any content is written.
  EXPECT_EQ(ModeOf(replacement.temporary), 0640u);
  WriteBytes(replacement.temporary, "new archive");
  EXPECT_EQ(ReadBytes(folder.Path() / "scene.abc"), "old");
  ASSERT_EQ(vorlane::win::CommitFileReplacement(replacement), 0);
  EXPECT_EQ(ReadBytes(folder.Path() / "scene.abc"), "new archive");
  EXPECT_EQ(ModeOf(folder.Path() / "scene.abc"), 0640u);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"scene.abc"});
}
