#pragma once
// Running the built vorlane-host as a user would, and reading what it printed.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vorlane::host::test {

// The tab ids of the timeline's and the inspector's dock bars, and the
// inspector's caption (quoted, as a macro names it).
inline const std::string kTimelineTabId = "A9D7F8B2-4C89-4B64-A123-456789ABCDEF";
inline const std::string kInspectorTabId = "4F1A5B3C-8F2D-4B7E-A16C-3BA92EC16D90";
inline const std::string kInspectorCaption = "\"Animation Inspector\"";
// The Tools panel hosts its own inspector pages: a page asked for shows in
// the Animation Inspector while its tab is open, else in Tools. Tests that
// drive the inspector tab's pages open both, Tools first and then, after an
// idle pass (a start in another language than English opens Tools once
// more), the inspector.
inline const std::string kOpenToolsPanel = "OpenPanel Tools";
inline const std::string kOpenInspectorPanel = "OpenPanel " + kInspectorTabId;

struct HostRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;    // stdout
  std::string err;    // stderr
};

// Path of a program or library in the build's bin folder.
std::string BinPath(const std::string& name);

// Runs vorlane-host with the arguments (no shell), in workDir when given.
HostRun RunHostProgram(const std::vector<std::string>& args, const std::string& workDir = std::string());
// The same for another program, such as a copy of the host in another folder.
HostRun RunProgramAt(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir = std::string());
// Runs vorlane-host with the arguments once per settings home, all at the
// same time, each with its home as XDG_CONFIG_HOME and as its working folder;
// the runs in the order of the homes. Runs that each wait on real time (a
// network request's time-out) share the wait.
std::vector<HostRun> RunHostProgramsSideBySide(const std::vector<std::string>& args,
                                               const std::vector<std::string>& homes);

// Runs vorlane-host once per entry, each with its own arguments and its home
// (settings home and working folder, as above), at most `atOnce` at a time;
// the runs in the order given.
std::vector<HostRun> RunHostProgramsAtMost(const std::vector<std::vector<std::string>>& argsPerRun,
                                           const std::vector<std::string>& homes, size_t atOnce);

// The arguments followed by "-c MACRO" for each macro, in order.
std::vector<std::string> MacroArgs(const std::vector<std::string>& macros, std::vector<std::string> args = {});
// Macro lists end to end: `Joined({a, b, c})`, or `With(a, more)`.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts);
std::vector<std::string> With(std::vector<std::string> macros, const std::vector<std::string>& more);

// A four-bar linkage: ground 4 long, crank 1, coupler about 3.3, rocker
// about 2.5, pinned (JXGD1, JXCX1) at four small marker boxes M1..M4 whose
// base points (world axes) are the joints.
std::vector<std::string> PinnedFourBar();

// A fresh folder under the temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// One List line split into its id and the rest (after the blank that follows the id).
struct ListLine {
  std::string id;
  std::string rest;
};
// The List lines of the output (lines that start with an object id), in order.
std::vector<ListLine> ListLines(const std::string& out);
// Only the parts after the ids.
std::vector<std::string> ListRests(const std::string& out);
// The rests of the List lines of the objects with that exact name, in output order.
std::vector<std::string> ListRestsNamed(const std::string& out, const std::string& name);
// The ids of the List lines, in the order ON_UuidCompare gives: the order in
// which id-sorted code meets the objects, so a test can name them so that
// each order is tried.
std::vector<std::string> ListIdsInUuidOrder(const std::string& out);

// The same text, each number in it within `tolerance` of the other's (what
// two runs print of objects that reached the same place by other roads).
// The output cut at the command echoes: each command's name and the lines it printed.
struct Printed {
  std::string command;
  std::vector<std::string> lines;
};
std::vector<Printed> SplitAtCommands(const std::string& out);
// The lines, each ended by a line break.
std::string JoinedLines(const std::vector<std::string>& lines);

// With `relative`, a number may differ by `tolerance` times its size (at
// least 1) instead.
bool SameTextWithin(const std::string& a, const std::string& b, double tolerance, bool relative = false);

// The List blocks of the output, one per "List" the macros ran: each block
// is the rests of the lines that follow a "Command: List" echo.
std::vector<std::vector<std::string>> ListBlocks(const std::string& out);

// A document saved by one run of the host and opened by a second run: a
// later session (the plug-in is one instance per process, so only another
// process starts it afresh), beside the same document opened again in the
// first run (New, then Open), the session that saved it. The first run runs
// `steps`, then List and Save `file`, New, Open `file`, List, Save
// "reopened.vdoc", then `afterOpen`; the later run, in a folder of its own
// that holds a copy of `file`, the same from its Open on. So each can be
// compared with the first session, and with what stood at the Save; what
// the steps after the Open save (under other names than `file`) lies in
// each run's folder.
struct LaterSessionRuns {
  HostRun first, later;
  // What each run printed from its Open on.
  std::string firstFromOpen, laterFromOpen;
  TempDir firstDir, laterDir;
};
std::unique_ptr<LaterSessionRuns> RunInLaterSession(const std::vector<std::string>& steps, const std::string& file,
                                                    const std::vector<std::string>& afterOpen);

// A round-trip test's document opened in a later session: a new host process,
// in a folder of its own holding a copy of `savedIn`'s `file` (or of the
// file a whole path names), runs Open of the copy then `afterOpen` (what the test ran after its own Open), so its
// output can be compared with what the session that saved it printed.
HostRun OpenInLaterSession(const std::string& savedIn, const std::string& file,
                           const std::vector<std::string>& afterOpen);

// A round trip's run (`macros`, which printed `firstOut` in `savedIn`) from
// its last Open of the file it saved right before, done again in a later
// session by OpenInLaterSession: the List blocks each printed from that Open
// on (none when the macros hold no such Save and Open).
struct LaterSessionLook {
  std::vector<std::vector<std::string>> first, later;
  std::string laterOut;
};
LaterSessionLook LookInLaterSession(const std::string& savedIn, const std::vector<std::string>& macros,
                                    const std::string& firstOut);

// Sets an environment variable for the test's scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

// A host test with a folder of its own, which is also the host's settings
// home: Run starts vorlane-host there with the macros.
class HostMacroTest : public ::testing::Test {
 protected:
  HostRun Run(const std::vector<std::string>& macros) { return RunHostProgram(MacroArgs(macros), dir.Path()); }
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
};

// The output holds the text / how many times it holds it.
inline bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }
inline size_t Count(const std::string& out, const std::string& text) {
  size_t n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}
// A parameterised case's name made of the text: each character that is not a
// letter or a digit becomes '_', as Google Test's names take only those.
std::string CaseName(std::string text);

// An ASCII text as a wide string.
inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }


std::string ReadFileBytes(const std::string& path);
// A saved document's bytes with every user data's copy count set to 0 and the
// top-level chunks' CRCs renewed: the count grows with each copy of an
// object's geometry (any move makes one), which the user neither sees nor
// changes.
std::string WithoutCopyCounts(std::string bytes);
// Where two files' bytes first differ and how many differ, with their sizes,
// for a failure message; "equal" when they do not.
std::string FirstDifference(const std::string& a, const std::string& b);
// One top-level chunk of a saved document (after its 16-byte start): its
// type code and where its content begins and ends in the bytes.
struct TopChunk {
  unsigned typecode = 0;
  size_t content = 0;
  size_t end = 0;
};
// The document's top-level chunks in order, up to the first that runs past the bytes.
std::vector<TopChunk> TopChunks(const std::string& bytes);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Changes the plug-in's animation block inside the bytes of a saved file
// (`size` bytes at `offset` into the block) and renews the CRC of the
// top-level chunk that holds it; false when there is no such block.
bool SetAnimationBlockBytes(std::string& fileBytes, size_t offset, const void* value, size_t size);
// The block's header: its version, then end time, frame rate, current time and loop switch.
bool SetAnimationBlockVersion(std::string& fileBytes, int version);
bool SetAnimationBlockTransport(std::string& fileBytes, double endTime, double frameRate, bool loop);
// Puts `to` in the place of the first stored double equal to `from` from
// the plug-in's animation block on (the block or a part after it), as a
// document that holds `to` would; false when there is no such double.
bool ReplacePlugInDouble(std::string& fileBytes, double from, double to);
// The same for a run of bytes (`to` as long as `from`).
bool ReplacePlugInBytes(std::string& fileBytes, const std::string& from, const std::string& to);

// The file as a host that did not save captives wrote it (format 1.1): the
// captives chunk taken out and the version chunk's minor version set to 1,
// its CRC renewed. False when the file holds no captives chunk.
bool DropCaptivesChunk(std::string& fileBytes);

// The parts that follow the animation block in the plug-in's chunk of a saved
// file (each a whole chunk, as stored), and the same with other parts in
// their place: the chunk's, its holder's and the top-level chunk's lengths
// and CRCs follow. False when the file holds no such chunk.
bool GetPlugInParts(const std::string& fileBytes, std::vector<std::string>& parts);
bool SetPlugInParts(std::string& fileBytes, const std::vector<std::string>& parts);

}  // namespace vorlane::host::test
