/*
 * Starts host processes, cuts what they print into pieces tests can compare, and edits the bytes
 * of saved documents. A run goes through StartProgram, which sends output to files in a folder of
 * its own, and FinishProgram, which waits and then reads those files back. The later-session
 * helpers build on that: they copy a saved file into another folder, open it in a new process and
 * compare the List output. The byte helpers walk length-prefixed chunks; an edit is followed by
 * renewing the CRC of the top-level chunk around it, and a change of size also has to correct the
 * lengths of the enclosing chunks.
 */
#include "host/host_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "on_archive.h"
#include "on_uuid.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace vorlane::host::test {

std::string BinPath(const std::string& name) { return std::string(VORLANE_BIN_DIR) + "/" + name; }

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  // The old value is copied before setenv runs, because the pointer from getenv may not survive a
  // change of the environment.
  if (const char* old = std::getenv(name)) m_old = old, m_had = true;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  // m_had keeps a variable that was set to an empty text apart from one that was not set at all:
  // the first is set to empty again, the second removed.
  if (m_had)
    ::setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    ::unsetenv(m_name.c_str());
}

std::vector<std::string> MacroArgs(const std::vector<std::string>& macros, std::vector<std::string> args) {
  for (const std::string& m : macros) {
    args.push_back("-c");
    args.push_back(m);
  }
  return args;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::string> With(std::vector<std::string> macros, const std::vector<std::string>& more) {
  macros.insert(macros.end(), more.begin(), more.end());
  return macros;
}

HostRun RunHostProgram(const std::vector<std::string>& args, const std::string& workDir) {
  return RunProgramAt(BinPath("vorlane-host"), args, workDir);
}

namespace {

// A program started with its output going to files of a folder of its own.
struct StartedRun {
  pid_t pid = 0;
  // Held by pointer because TempDir can't be copied or moved, while a StartedRun has to move into
  // vectors. The output files live as long as this object.
  std::unique_ptr<TempDir> capture = std::make_unique<TempDir>();
};

// Returns as soon as the process is spawned, so several can run at once. Output goes to files
// rather than pipes, so a child that prints a lot never blocks waiting for the test to read. Each
// result is meant to be handed to FinishProgram.
StartedRun StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        char* const* env) {
  StartedRun started;
  const std::string outPath = started.capture->File("stdout"), errPath = started.capture->File("stderr");

  // A copy of the arguments with the program as argv[0]. It supplies the writable char pointers
  // posix_spawn wants and must stay unchanged while argv points into it.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input gets end of file at once instead of waiting on the test's
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so the output files above are opened before the folder
  // changes and a relative TMPDIR still leads to them.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  const int rc = posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  // The actions are already destroyed here, and unwinding removes the capture folder, so a failed
  // start leaves neither behind.
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return started;
}

// Call this once per started run: the loop ends when waitpid succeeds, and the pid can't be waited
// for again after that.
HostRun FinishProgram(const StartedRun& started) {
  int status = 0;
  // A wait interrupted by a signal returns -1 and is simply begun again.
  while (waitpid(started.pid, &status, 0) < 0) {
  }
  HostRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after the wait, when the child has exited and its output is complete.
  run.out = ReadFileBytes(started.capture->File("stdout"));
  run.err = ReadFileBytes(started.capture->File("stderr"));
  return run;
}

}  // namespace

HostRun RunProgramAt(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
  return FinishProgram(StartProgram(program, args, workDir, environ));
}

// Two separate loops: all runs are started before the first is waited for, which is what makes
// them overlap. Waiting in start order keeps the results in the order of the homes.
std::vector<HostRun> RunHostProgramsSideBySide(const std::vector<std::string>& args,
                                               const std::vector<std::string>& homes) {
  std::vector<StartedRun> started;
  for (const std::string& home : homes) {
    // The test's environment with this run's settings home in it.
    std::vector<std::string> vars = {"XDG_CONFIG_HOME=" + home};
    // The inherited setting is left out so the child sees just one XDG_CONFIG_HOME. 16 is the
    // length of the name with its equals sign.
    for (char** var = environ; *var; ++var)
      if (std::strncmp(*var, "XDG_CONFIG_HOME=", 16) != 0) vars.push_back(*var);
    // The pointers are taken once vars is complete, since a later push_back could move the strings
    // they point to.
    std::vector<char*> env;
    for (std::string& var : vars) env.push_back(var.data());
    env.push_back(nullptr);
    started.push_back(StartProgram(BinPath("vorlane-host"), args, home, env.data()));
  }
  std::vector<HostRun> runs;
  for (const StartedRun& run : started) runs.push_back(FinishProgram(run));
  return runs;
}

// Keeps a window of running processes and refills it after each wait. With 5 runs and atOnce 2,
// runs 0 and 1 start, 0 is waited for, 2 starts, 1 is waited for, and so on. `homes` needs an
// entry for each entry of argsPerRun, as both are indexed by `next`.
std::vector<HostRun> RunHostProgramsAtMost(const std::vector<std::vector<std::string>>& argsPerRun,
                                           const std::vector<std::string>& homes, size_t atOnce) {
  std::vector<HostRun> runs(argsPerRun.size());
  std::vector<std::string> vars;
  for (char** var = environ; *var; ++var)
    if (std::strncmp(*var, "XDG_CONFIG_HOME=", 16) != 0) vars.push_back(*var);
  // The oldest run is waited for first: the runs of one batch take about as long each.
  std::vector<std::pair<size_t, StartedRun>> running;
  size_t next = 0, waited = 0;
  while (waited < runs.size()) {
    // An atOnce of 0 counts as 1; otherwise nothing would start and front() below would be called
    // on an empty vector.
    while (next < runs.size() && running.size() < std::max<size_t>(atOnce, 1)) {
      std::vector<std::string> own = vars;
      own.push_back("XDG_CONFIG_HOME=" + homes[next]);
      std::vector<char*> env;
      for (std::string& var : own) env.push_back(var.data());
      env.push_back(nullptr);
      // The index travels with the run so its result lands in the right slot. `own` and `env` may
      // go out of scope after this call, as the child has its own copy of the environment.
      running.emplace_back(next, StartProgram(BinPath("vorlane-host"), argsPerRun[next], homes[next], env.data()));
      ++next;
    }
    runs[running.front().first] = FinishProgram(running.front().second);
    // Dropping the entry also deletes its capture folder; the output has been read into `runs` by
    // then.
    running.erase(running.begin());
    ++waited;
  }
  return runs;
}

TempDir::TempDir() {
  // An empty TMPDIR is treated like an unset one, as it would otherwise put the folder at the file
  // system's root.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorlane-host-test-XXXXXX";
  // mkdtemp creates the folder and writes the name it chose over the X's in `pattern`, so the path
  // is taken from there afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  m_path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed deletion without throwing, which a destructor
  // must not do.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string CaseName(std::string text) {
  // isalnum is undefined for negative values, which a plain char of a non-ASCII text can have,
  // hence the cast.
  std::replace_if(text.begin(), text.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return text;
}

// Tells a List line from other output by its shape: 36 characters of hex digits in groups of
// 8-4-4-4-12, then a blank. The dashes therefore sit at 8, 13, 18 and 23. A line of exactly 37
// characters passes and has an empty rest.
static bool IsIdAt(const std::string& line) {
  if (line.size() < 37 || line[36] != ' ') return false;
  for (size_t i = 0; i < 36; ++i) {
    const char c = line[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit((unsigned char)c)) return false;
  }
  return true;
}

std::vector<ListLine> ListLines(const std::string& out) {
  std::vector<ListLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (IsIdAt(line)) lines.push_back({line.substr(0, 36), line.substr(37)});
  return lines;
}

std::vector<std::string> ListRests(const std::string& out) {
  std::vector<std::string> rests;
  for (const ListLine& l : ListLines(out)) rests.push_back(l.rest);
  return rests;
}

std::vector<std::string> ListRestsNamed(const std::string& out, const std::string& name) {
  // Both quotes and the blank are part of the search text, so asking for M1 doesn't also match
  // M10.
  const std::string quoted = "\"" + name + "\" ";
  std::vector<std::string> rests;
  for (const ListLine& l : ListLines(out))
    if (l.rest.rfind(quoted, 0) == 0) rests.push_back(l.rest);
  return rests;
}

// A block runs from just after the echo to the next "Command: " or the end of the output. A List
// that printed no object lines still adds an empty block, so blocks and List commands stay paired;
// LookInLaterSession counts on that.
std::vector<std::vector<std::string>> ListBlocks(const std::string& out) {
  std::vector<std::vector<std::string>> blocks;
  size_t at = 0;
  const std::string echo = "Command: List\n";
  while ((at = out.find(echo, at)) != std::string::npos) {
    at += echo.size();
    // `at` stays behind this echo rather than moving to `end`, so a List that directly follows is
    // found by the next search.
    const size_t end = out.find("Command: ", at);
    blocks.push_back(ListRests(out.substr(at, end == std::string::npos ? std::string::npos : end - at)));
  }
  return blocks;
}

std::unique_ptr<LaterSessionRuns> RunInLaterSession(const std::vector<std::string>& steps, const std::string& file,
                                                    const std::vector<std::string>& afterOpen) {
  // On the heap because the two TempDir members make the struct impossible to copy or move.
  auto runs = std::make_unique<LaterSessionRuns>();
  const std::vector<std::string> fromOpen = With({"Open " + file, "List", "Save reopened.vdoc"}, afterOpen);
  // fromOpen is the shared tail of both runs, so what they print from the Open on comes from the
  // same macros.
  runs->first = RunHostProgram(MacroArgs(Joined({steps, {"List", "Save " + file, "New"}, fromOpen})),
                               runs->firstDir.Path());
  // The first run has ended here, so the file is fully written before it is copied for the second
  // process.
  WriteFileBytes(runs->laterDir.File(file), ReadFileBytes(runs->firstDir.File(file)));
  runs->later = RunHostProgram(MacroArgs(fromOpen), runs->laterDir.Path());
  const auto from = [](const std::string& out, const std::string& mark, size_t skip) {
    const size_t at = out.find(mark);
    return at == std::string::npos ? std::string() : out.substr(at + skip);
  };
  // The cut is at the first New echoed directly before an Open. The skip drops the New line, so
  // both texts begin with "Command: Open". A pair like that inside `steps` would be taken instead,
  // and a run without the mark gives an empty text.
  runs->firstFromOpen = from(runs->first.out, "Command: New\nCommand: Open\n", std::strlen("Command: New\n"));
  runs->laterFromOpen = from(runs->later.out, "Command: Open\n", 0);
  return runs;
}

HostRun OpenInLaterSession(const std::string& savedIn, const std::string& file,
                           const std::vector<std::string>& afterOpen) {
  // A file named by its whole path is copied under its own name.
  TempDir later;
  // savedIn is not used for a whole path: "/a/b/c.vdoc" is read from there and opened as "c.vdoc".
  const bool whole = !file.empty() && file.front() == '/';
  const std::string name = whole ? std::filesystem::path(file).filename().string() : file;
  WriteFileBytes(later.File(name), ReadFileBytes(whole ? file : savedIn + "/" + file));
  return RunHostProgram(MacroArgs(With({"Open " + name}, afterOpen)), later.Path());
}

LaterSessionLook LookInLaterSession(const std::string& savedIn, const std::vector<std::string>& macros,
                                    const std::string& firstOut) {
  LaterSessionLook look;
  // macros.size() stands for "not found". The loop doesn't stop at a match, so the last Save and
  // Open pair wins, and it starts at 1 because it looks at the macro before. For {"Save a", "Open
  // a", "List"} it gives 1, and `after` is {"List"}.
  size_t open = macros.size();
  for (size_t i = 1; i < macros.size(); ++i)
    if (macros[i].rfind("Open ", 0) == 0 && macros[i - 1] == "Save " + macros[i].substr(5)) open = i;
  if (open == macros.size()) return look;
  const std::vector<std::string> after(macros.begin() + static_cast<std::ptrdiff_t>(open) + 1, macros.end());
  const HostRun later = OpenInLaterSession(savedIn, macros[open].substr(5), after);
  look.laterOut = later.out + later.err;
  look.later = ListBlocks(later.out);
  const auto all = ListBlocks(firstOut);
  // The first run may have listed before the Open too, so its blocks are counted from the end:
  // with 3 blocks and one List in `after`, the last block is kept. If it printed fewer blocks than
  // expected, `first` stays empty.
  const size_t lists = static_cast<size_t>(std::count(after.begin(), after.end(), std::string("List")));
  if (lists <= all.size()) look.first.assign(all.end() - static_cast<std::ptrdiff_t>(lists), all.end());
  return look;
}

// Each Name follows the Box it belongs to. The marker boxes are centred on the joints: M1 (0,0,0),
// M2 (0,1,0), M3 (3.05,2.3,0) and M4 (4,0,0). Moving one means changing the Box of the links that
// meet there as well.
std::vector<std::string> PinnedFourBar() {
  return {"Box -0.2,-0.6,-0.1 4.2,-0.4,0.1",      "Name Ground", "Box -0.1,-0.1,-0.1 0.1,1.1,0.1",       "Name Crank",
          "Box 0,0.9,-0.1 3.06,3.25,0.1",         "Name Coupler", "Box 2.9,-0.1,-0.1 4.1,2.4,0.1",        "Name Rocker",
          "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M1",     "Box -0.05,0.95,-0.05 0.05,1.05,0.05", "Name M2",
          "Box 3,2.25,-0.05 3.1,2.35,0.05",       "Name M3",     "Box 3.95,-0.05,-0.05 4.05,0.05,0.05", "Name M4",
          "SelAll",                               "XYZSetBasePoint", "SelNone",                           "JXGD1 @Ground",
          "JXCX1 @Ground @Crank @M1",             "JXCX1 @Crank @Coupler @M2", "JXCX1 @Coupler @Rocker @M3",
          "JXCX1 @Rocker @Ground @M4"};
}

std::vector<std::string> ListIdsInUuidOrder(const std::string& out) {
  std::vector<std::string> ids;
  for (const ListLine& line : ListLines(out)) ids.push_back(line.id);
  // The ids are parsed just for the comparison; the returned strings stay as printed, so they can
  // be used in macros or searches.
  std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return ON_UuidCompare(ON_UuidFromString(a.c_str()), ON_UuidFromString(b.c_str())) < 0;
  });
  return ids;
}

// Lines before the first echo belong to no command and are dropped. "Command: List\na\nb" gives
// one entry, "List" with the lines a and b; a last line without a line break counts too.
std::vector<Printed> SplitAtCommands(const std::string& out) {
  std::vector<Printed> commands;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Command: ", 0) == 0)
      commands.push_back({line.substr(9), {}});
    else if (!commands.empty())
      commands.back().lines.push_back(line);
  }
  return commands;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Walks both texts together, comparing numbers by value and everything else character by
// character. The two positions move separately, so "1.5" and "1.5000001" can match although their
// lengths differ. Digits inside names and ids are read as numbers too, so a large tolerance can
// make M1 equal M2.
bool SameTextWithin(const std::string& a, const std::string& b, double tolerance, bool relative) {
  size_t i = 0, j = 0;
  // A minus or a point counts as the start of a number when a digit or a point follows, so a lone
  // dash between words is compared as text.
  auto isNumberStart = [](const std::string& s, size_t k) {
    return std::isdigit((unsigned char)s[k]) || ((s[k] == '-' || s[k] == '.') && k + 1 < s.size() &&
                                                 (std::isdigit((unsigned char)s[k + 1]) || s[k + 1] == '.'));
  };
  while (i < a.size() && j < b.size()) {
    if (isNumberStart(a, i) && isNumberStart(b, j)) {
      char *ea = nullptr, *eb = nullptr;
      const double x = std::strtod(a.c_str() + i, &ea), y = std::strtod(b.c_str() + j, &eb);
      // In relative mode the size comes from `a`: with tolerance 0.001, 2000 against 2001 is
      // allowed a difference of 2 and passes. Below 1 the size is taken as 1, so values near zero
      // are not held to a vanishing limit.
      if (std::fabs(x - y) > (relative ? tolerance * std::max(1.0, std::fabs(x)) : tolerance)) return false;
      i = (size_t)(ea - a.c_str());
      j = (size_t)(eb - b.c_str());
      continue;
    }
    if (a[i++] != b[j++]) return false;
  }
  // Both texts must end together; leftover text in either one makes them different.
  return i == a.size() && j == b.size();
}

// A file that can't be opened reads as an empty string, so a caller can't tell it from an empty
// file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // The stream closes when the function returns, so a host started afterwards can read what was
  // written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

// ---- the plug-in's animation block inside a saved file ----

namespace {

// Where the block starts: after the plug-in chunk's header (typecode
// 0x40008000, length) and its versions, 3.0 (4.0 when it holds the unkeyed
// changes).
size_t AnimationBlockAt(const std::string& bytes) {
  // The lengths are given explicitly because these strings hold zero bytes, at which a plain
  // literal would be cut off.
  const std::string header("\x00\x80\x00\x40", 4);
  const std::string versions[] = {std::string("\x03\x00\x00\x00\x00\x00\x00\x00", 8),
                                  std::string("\x04\x00\x00\x00\x00\x00\x00\x00", 8)};
  // The search goes on after a match, so the last fitting header is the one returned. The block
  // begins 20 bytes after it: 4 for the typecode, 8 for the length and 8 for the versions.
  size_t block = std::string::npos;
  for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1))
    for (const std::string& v : versions)
      if (bytes.compare(at + 12, 8, v) == 0) block = at + 20;
  return block;
}

// Renews the CRC of the top-level chunk that holds the byte at `changed`.
bool RenewTopLevelCrc(std::string& bytes, size_t changed) {
  // Steps from chunk to chunk by their lengths, starting after the 16-byte file header, so the
  // lengths must already be right when this is called.
  for (size_t at = 16; at + 12 <= bytes.size();) {
    ON__UINT64 length = 0;
    std::memcpy(&length, &bytes[at + 4], 8);
    const size_t content = at + 12, end = content + (size_t)length;
    if (changed >= content && changed < end) {
      // The length counts the CRC, which takes the last 4 bytes and is not part of its own sum.
      // For content at 28 and length 20, bytes 28 to 43 are summed and the result is stored at 44.
      const ON__UINT32 crc = ON_CRC32(0, end - 4 - content, &bytes[content]);
      std::memcpy(&bytes[end - 4], &crc, 4);
      return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

bool DropCaptivesChunk(std::string& fileBytes) {
  // After the 16-byte header: the version chunk (typecode, length, major, minor, CRC), then the others.
  constexpr size_t kVersionMinorAt = 16 + 12 + 4;
  if (fileBytes.size() < kVersionMinorAt + 8) return false;
  for (size_t at = 16; at + 12 <= fileBytes.size();) {
    ON__UINT64 length = 0;
    std::memcpy(&length, &fileBytes[at + 4], 8);
    ON__UINT32 typecode = 0;
    std::memcpy(&typecode, &fileBytes[at], 4);
    // Compared by subtraction, so a huge length can't overflow the sum and slip past the check.
    if (length > fileBytes.size() - at - 12) return false;
    if (typecode == 0x4000810Cu) {
      // Removes the typecode and length along with the content. The version chunk comes earlier in
      // the file, so its offset is still good for the two steps below.
      fileBytes.erase(at, 12 + (size_t)length);
      const ON__INT32 minor = 1;
      std::memcpy(&fileBytes[kVersionMinorAt], &minor, 4);
      return RenewTopLevelCrc(fileBytes, kVersionMinorAt);
    }
    at += 12 + (size_t)length;
  }
  return false;
}

bool SetAnimationBlockBytes(std::string& fileBytes, size_t offset, const void* value, size_t size) {
  const size_t block = AnimationBlockAt(fileBytes);
  // The replaced bytes keep their size, so no chunk length has to change, unlike in
  // SetPlugInParts.
  if (block == std::string::npos || block + offset + size > fileBytes.size()) return false;
  std::memcpy(&fileBytes[block + offset], value, size);
  return RenewTopLevelCrc(fileBytes, block);
}

bool SetAnimationBlockVersion(std::string& fileBytes, int version) {
  return SetAnimationBlockBytes(fileBytes, 0, &version, sizeof version);
}

// The offsets follow from a 4-byte version and 8-byte doubles: 4, 12, then the current time at 20,
// which is left as it was, and the loop switch at 28.
bool SetAnimationBlockTransport(std::string& fileBytes, double endTime, double frameRate, bool loop) {
  return SetAnimationBlockBytes(fileBytes, 4, &endTime, sizeof endTime) &&
         SetAnimationBlockBytes(fileBytes, 12, &frameRate, sizeof frameRate) &&
         SetAnimationBlockBytes(fileBytes, 28, &loop, sizeof loop);
}

namespace {

// Copied with memcpy because a chunk may start at any address. The length leaves out the 12 bytes
// of typecode and length, and the caller must make sure those are there.
ON__UINT64 ChunkLength(const std::string& bytes, size_t at) {
  ON__UINT64 length = 0;
  std::memcpy(&length, &bytes[at + 4], 8);
  return length;
}

unsigned int ChunkType(const std::string& bytes, size_t at) {
  ON__UINT32 typecode = 0;
  std::memcpy(&typecode, &bytes[at], 4);
  return typecode;
}

// Whether whole anonymous chunks, one after the other, fill [at, end) exactly.
bool ChunksFill(const std::string& bytes, size_t at, size_t end) {
  // An empty range counts as filled, which lets FindPlugInChunk accept a block without parts.
  while (at < end) {
    // The order matters: at least 12 bytes must remain before the typecode and length are read,
    // and before 12 is subtracted.
    if (end - at < 12 || ChunkType(bytes, at) != 0x40008000u || ChunkLength(bytes, at) > end - at - 12) return false;
    at += 12 + (size_t)ChunkLength(bytes, at);
  }
  return true;
}

// The plug-in chunk's place: its header, where the block starts and where
// its content ends (before its CRC).
struct PlugInChunkPlace {
  // partsFrom is where the first part begins; it equals contentEnd when the block has none.
  size_t header = 0, block = 0, contentEnd = 0, partsFrom = 0;
};

bool FindPlugInChunk(const std::string& bytes, PlugInChunkPlace& place) {
  const size_t block = AnimationBlockAt(bytes);
  if (block == std::string::npos) return false;
  place.block = block;
  place.header = block - 20;
  // With the header at 100 and a length of 60, the block is at 120 and the content ends at 168,
  // where the 4-byte CRC begins.
  place.contentEnd = place.header + 12 + (size_t)ChunkLength(bytes, place.header) - 4;
  if (place.contentEnd > bytes.size()) return false;
  // The block has no length: it ends where whole parts fill the rest.
  for (place.partsFrom = block; place.partsFrom <= place.contentEnd; ++place.partsFrom)
    if (ChunksFill(bytes, place.partsFrom, place.contentEnd)) return true;
  return false;
}

}  // namespace

bool GetPlugInParts(const std::string& fileBytes, std::vector<std::string>& parts) {
  PlugInChunkPlace place;
  if (!FindPlugInChunk(fileBytes, place)) return false;
  // Cleared after the chunk is found, so on failure the caller's list is unchanged. The lengths
  // used below were checked by ChunksFill.
  parts.clear();
  for (size_t at = place.partsFrom; at < place.contentEnd; at += 12 + (size_t)ChunkLength(fileBytes, at))
    parts.push_back(fileBytes.substr(at, 12 + (size_t)ChunkLength(fileBytes, at)));
  return true;
}

bool SetPlugInParts(std::string& fileBytes, const std::vector<std::string>& parts) {
  PlugInChunkPlace place;
  if (!FindPlugInChunk(fileBytes, place)) return false;
  // The holders: the plug-in data chunk (versions before the plug-in chunk),
  // and the top-level plug-in chunk (versions and the plug-in's id before that).
  const size_t data = place.header - 8 - 12, top = data - 16 - 8 - 12;
  // The size test comes first: with a header before 56 the two subtractions above have wrapped
  // around, and the offsets must not be read from. 56 is the sum of what they take off, 20 and 36.
  if (place.header < 56 || ChunkType(fileBytes, data) != 0x40000109u || ChunkType(fileBytes, top) != 0x40008108u)
    return false;
  // Keeps what lies between the chunk's length and the first part, the versions and the block, and
  // puts the new parts behind it.
  std::string content = fileBytes.substr(place.header + 12, place.partsFrom - place.header - 12);
  for (const std::string& part : parts) content += part;
  const ON__UINT32 crc = ON_CRC32(0, content.size(), content.data());
  content.append(reinterpret_cast<const char*>(&crc), 4);
  // Signed, as fewer parts make it negative. An old length of 60 and 84 bytes of new content, CRC
  // included, give 24.
  const ON__INT64 grown = (ON__INT64)content.size() - (ON__INT64)ChunkLength(fileBytes, place.header);
  fileBytes.replace(place.header + 12, (size_t)ChunkLength(fileBytes, place.header), content);
  // The three chunks are nested, so each grows by the same amount. Their headers lie before the
  // replaced bytes and have not moved.
  for (size_t at : {place.header, data, top}) {
    const ON__UINT64 length = ChunkLength(fileBytes, at) + (ON__UINT64)grown;
    std::memcpy(&fileBytes[at + 4], &length, 8);
  }
  // Last, because the top-level CRC covers the inner lengths and CRC, and finding the chunk needs
  // its new length.
  return RenewTopLevelCrc(fileBytes, top + 12);
}

// The parts are searched before the block, so a value found in both is changed in the part. One
// occurrence is replaced per call.
bool ReplacePlugInBytes(std::string& fileBytes, const std::string& stored, const std::string& value) {
  if (stored.size() != value.size()) return false;
  // A part is a chunk of its own, with its own CRC after its content.
  std::vector<std::string> parts;
  if (GetPlugInParts(fileBytes, parts)) {
    for (std::string& part : parts) {
      const size_t at = part.find(stored, 12);
      // A match that reaches into the part's last 4 bytes is in the CRC, not in the content. The
      // search above starts at 12 to pass over the typecode and length.
      if (at == std::string::npos || at + stored.size() > part.size() - 4) continue;
      part.replace(at, value.size(), value);
      // 16 is the 12 bytes in front of the content and the 4 of the CRC: a part of 40 bytes has 24
      // to sum.
      const ON__UINT32 crc = ON_CRC32(0, part.size() - 16, &part[12]);
      std::memcpy(&part[part.size() - 4], &crc, 4);
      return SetPlugInParts(fileBytes, parts);
    }
  }
  const size_t block = AnimationBlockAt(fileBytes);
  if (block == std::string::npos) return false;
  const size_t at = fileBytes.find(stored, block);
  if (at == std::string::npos) return false;
  return SetAnimationBlockBytes(fileBytes, at - block, value.data(), value.size());
}

bool ReplacePlugInDouble(std::string& fileBytes, double from, double to) {
  // Compares the stored bytes, not the values, so `from` must match to the last bit; 0.0 doesn't
  // find -0.0.
  return ReplacePlugInBytes(fileBytes, std::string(reinterpret_cast<const char*>(&from), sizeof from),
                            std::string(reinterpret_cast<const char*>(&to), sizeof to));
}

std::string WithoutCopyCounts(std::string bytes) {
  ON__UINT32 userData = TCODE_OPENNURBS_CLASS_USERDATA;
  const std::string tag(reinterpret_cast<const char*>(&userData), 4);
  // The header (12 bytes), the versions (8), three ids (48), then the count.
  const size_t countAt = 12 + 8 + 48;
  // The count is set to 0 in place, so the size and all chunk positions stay the same.
  for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1))
    if (at + countAt + 4 <= bytes.size()) std::memset(&bytes[at + countAt], 0, 4);
  for (const TopChunk& chunk : TopChunks(bytes)) {
    // Chunks whose typecode lacks the CRC bit have no sum at their end, and writing one would
    // overwrite their content.
    if ((chunk.typecode & TCODE_CRC_BIT) && chunk.end - chunk.content >= 4) {
      const ON__UINT32 crc = ON_CRC32(0, chunk.end - 4 - chunk.content, &bytes[chunk.content]);
      std::memcpy(&bytes[chunk.end - 4], &crc, 4);
    }
  }
  return bytes;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "equal";
  size_t first = std::string::npos, count = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) {
      if (first == std::string::npos) first = i;
      ++count;
    }
  // No difference in the shared length means one text begins the other: "abc" and "abcd" report
  // byte 3 and 0 bytes differing, as the count covers just the shared length.
  if (first == std::string::npos) first = std::min(a.size(), b.size());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(first) + ", " + std::to_string(count) + " bytes differ";
}

std::vector<TopChunk> TopChunks(const std::string& bytes) {
  std::vector<TopChunk> chunks;
  for (size_t at = 16; at + 12 <= bytes.size();) {
    ON__UINT32 typecode = 0;
    ON__UINT64 length = 0;
    std::memcpy(&typecode, &bytes[at], 4);
    std::memcpy(&length, &bytes[at + 4], 8);
    // Subtracting from the size keeps a broken, very large length from overflowing. The chunks
    // found before it are still returned.
    if (length > bytes.size() - (at + 12)) break;
    const size_t content = at + 12, end = content + (size_t)length;
    chunks.push_back({typecode, content, end});
    at = end;
  }
  return chunks;
}

}  // namespace vorlane::host::test
