#pragma once
// What the plug-in could not read of a document's chunk, kept with the
// document so that a Save loses nothing: the whole stored data when the chunk
// or its animation block could not be read (the block has no length of its
// own, so nothing after it can be found), else each part after the block that
// no reader took: a part refused where an engine part stood stays in that
// part's place, every other one (repeated, unknown, or of a later version)
// goes after the last part this version writes.
//
// Save writes a kept engine part back unchanged for as long as nothing has
// taken its place: the animation still holds a new document's, or the
// engine of the part still writes what it wrote right after the refused
// read. The first time something has, the command line says once that the
// next Save replaces what could not be read. The parts kept after the last
// one are always written back.
#include <vector>

class AnimationManager;
class CRhinoDoc;
class ON_BinaryArchive;

namespace vorlane::plugin {

// The engine parts that follow the animation block in the chunk, in their order.
struct EnginePart {
  const wchar_t* name;  // what the part holds, in messages
  bool (*read)(CRhinoDoc&, ON_BinaryArchive&);
  bool (*write)(const CRhinoDoc&, ON_BinaryArchive&);
  void (*clear)(const CRhinoDoc&);
};
constexpr int kEnginePartCount = 3;
const EnginePart& EnginePartAt(int index);
// What the engine writes of part `index` for the document now (empty when it
// writes nothing or cannot write).
std::vector<unsigned char> EngineForm(const CRhinoDoc& doc, int index);

struct UnreadParts {
  // The plug-in's whole stored data.
  std::vector<unsigned char> chunk;
  // An engine part as stored (its chunk); empty when it was read.
  std::vector<unsigned char> engine[kEnginePartCount];
  // What each engine wrote right after the refused read cleared it.
  std::vector<unsigned char> clearedEngine[kEnginePartCount];
  // The engine part whose stored bytes held no whole chunk, so that they run
  // to the end of the data and hold the parts after it too (-1: none). It is
  // kept only while those parts also still write what they wrote after the
  // read, and while it is kept they write nothing of their own.
  int runsToEnd = -1;
  // The stored parts that no reader took and that stand in no engine part's
  // place, in their stored order; written after the last engine part.
  std::vector<unsigned char> extra;
  // The chunk's versions written while `extra` is: the stored ones when they
  // are later than this version's, else this version's.
  int extraMajor = 0;
  int extraMinor = 0;
  bool toldChunk = false;
  bool toldEngine[kEnginePartCount] = {};

  bool Empty() const;
  // Whether Save still writes the whole stored data back; then nothing else.
  bool KeepsChunk(const CRhinoDoc& doc, const AnimationManager& manager) const;
  // Whether Save writes the stored engine part back in place of the engine's own.
  bool KeepsEnginePart(const CRhinoDoc& doc, int index) const;
  // Whether the part is inside the bytes of a kept part that runs to the end.
  bool InsideKeptPart(const CRhinoDoc& doc, int index) const;
};

// The document's kept parts, null when it keeps none.
const UnreadParts* FindUnreadParts(const CRhinoDoc& doc);
// Replaces what the document keeps (nothing when `parts` is empty); the
// cleared engines' forms are taken from the engines as they are now.
void KeepUnreadParts(const CRhinoDoc& doc, UnreadParts parts);
void ForgetUnreadParts(const CRhinoDoc& doc);

// Says once per kept part, on the command line, that the next Save replaces
// it, when something has taken its place.
void TellReplacedUnreadParts(const CRhinoDoc& doc, const AnimationManager& manager);

// Tells at the end of every command and forgets a document when it closes.
void InstallUnreadPartsWatcher();
void UninstallUnreadPartsWatcher();

}  // namespace vorlane::plugin
