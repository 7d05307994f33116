#pragma once
// Chains of user actions drawn from a seed, and the check that Undo and Redo
// give back exactly one step: after Undo x j the state of a fresh host run of
// the actions before the step undone, after Redo x j the state right after
// the step redone. See test_undo_chains_host.cpp for how a state is read.
#include <cstdint>
#include <string>
#include <vector>

namespace vorlane::host::test::undo_chains {

// What an action leaves for Undo: one record (a step), none (a seek, Play and
// Stop, Save), a floor (Save and Open: Undo reaches back no further), or it
// presses Undo or Redo itself.
enum class ActionKind { kStep, kNone, kFloor, kUndo, kRedo };

struct Action {
  std::string what;  // for the report
  ActionKind kind = ActionKind::kStep;
  std::vector<std::string> macros;
};

// A part of the scene every chain starts from: its macros, and the objects
// (by name) it makes, each with the role a chain picks it by.
struct ScenePart {
  std::string what;
  std::vector<std::string> macros;
};

struct Chain {
  uint64_t seed = 0;
  std::vector<size_t> sceneParts;  // indices into Scene()
  std::vector<Action> actions;
  // Where the final Undo and Redo presses happen: a seek before each (none: where the last left off).
  std::vector<double> pressAt;
  bool playBeforePress = false;
  // Mixed into the seeds of the ids its runs make (`SceneIdSeed`,
  // `RunIdSeed`): another salt, other ids for the same actions.
  uint64_t idSalt = 0;
};

// The host is given a seed for the ids it makes, so a chain's runs make the
// same ids every time: a difference that hangs on which id sorts first shows
// in every run of the seed, and shrinks. The scene's run has one seed; the
// chain's run and its fresh replays share another, so an object a command
// makes has one id in all of them.
uint64_t SceneIdSeed(const Chain& chain);
uint64_t RunIdSeed(const Chain& chain);

const std::vector<ScenePart>& Scene();
// The scene's macros for the parts given, ending at 0 s with nothing selected.
std::vector<std::string> SceneMacros(const std::vector<size_t>& parts);

// The scene part that made the object of that name (its proxy's too), or the
// name itself when no part did.
std::string PartOf(const std::string& object);

// A chain of 6 to 20 actions drawn from the seed: the same seed gives the
// same chain on every machine and standard library (the draws use our own
// reduction of std::mt19937_64's output, not the library's distributions).
Chain Generate(uint64_t seed);

// One difference the check found.
struct Difference {
  std::string category;  // "records", "undo", "redo", "reopen", "save", "run"
  std::string where;     // e.g. "Undo x 3 (of \"K of Crate\")"
  std::string detail;    // expected and got
  size_t press = 0;      // how many end presses lead to it (for the printed macro)
  // The objects whose lines differ, in the order met, or the action whose records do.
  std::vector<std::string> objects;
};

struct Outcome {
  std::vector<Difference> differences;
  size_t hostRuns = 0;
  bool chainRan = true;  // the chain's own run ended without a failed macro
};

// Runs the chain and its fresh replays (at most `atOnce` host programs at a
// time, in folders under `workDir`, which holds scene.vdoc for the parts).
Outcome CheckChain(const Chain& chain, const std::string& workDir, size_t atOnce);

// Saves the scene of the parts to workDir/scene.vdoc, its ids made from
// `idSeed`; false when that failed.
bool MakeScene(const std::vector<size_t>& parts, const std::string& workDir, uint64_t idSeed);

// The fewest actions (then scene parts) that still give a difference of the
// category on the object; `runs` counts the host runs it took.
Chain Shrink(const Chain& chain, const std::string& category, const std::string& object, const std::string& workDir,
             size_t atOnce, size_t& runs);

// The chain as two scripts for `vorlane-host --script`, each after a "--"
// line that names it: the scene, saved; then, in a new session, the scene
// opened, the actions and the presses up to `presses`, each after a look as
// the check's run makes it, with a look after the last; `reopened`: then
// saved, opened and looked at again.
std::string MacroText(const Chain& chain, size_t presses, bool reopened = false);

}  // namespace vorlane::host::test::undo_chains
