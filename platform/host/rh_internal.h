#pragma once
// Shared state and helpers of the platform_host sources; not part of its API.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "on_uuid_index.h"
#include "rh_app.h"
#include "rh_command.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "rh_serial_index.h"
#include "rh_watcher.h"
#include "rh_workmeter.h"

namespace vorlane::host::detail {

// ---- macros ----
struct MacroToken {
  std::wstring text;  // quotes removed
  int line = 0;
  size_t begin = 0;  // offset of the word in the macro text
};

// Blank-separated words; a double-quoted part may hold blanks (quotes end at
// the end of a line); ';' as a line's first non-blank starts a comment line.
std::vector<MacroToken> TokenizeMacro(const std::wstring& text, int firstLine);

struct MacroStream {
  std::wstring text;
  std::wstring source;
  std::vector<MacroToken> tokens;
  size_t next = 0;
  CRhinoDoc* doc = nullptr;  // null: the active document
  int echo = 1;
  int lastLine = 0;
  // Set when a prompt of the running command refused a word or found none:
  // the command's later prompts get no words, and refusedLine (when > 0) is
  // skipped once the command returns.
  bool cancelled = false;
  int refusedLine = 0;
  // An answer stream (ScopedPromptAnswers): words that answer the prompts
  // opened inside an input, never run as commands. A macro started above it
  // that runs out of words reads on from it.
  bool answers = false;
  // Set on an answer stream when a prompt found no word left in it or one of
  // its words was refused: later prompts of the input get none either.
  bool ranShort = false;
  // Objects that the running command's object prompts took from the
  // selection instead of from words: a word left on the command's line then
  // says why it was not used.
  int selectionTaken = 0;
};

// Takes the next word of the innermost macro for a prompt. False (after
// printing why, naming the prompt when it has text) when no macro runs, no
// word is left or the command was cancelled.
bool TakePromptWord(MacroToken& token, const std::wstring& prompt);
// The rest of the line of the next word, verbatim; consumes the line.
bool TakePromptLine(MacroToken& token, const std::wstring& prompt);
// Prints "Line N: <message>" for the word last taken, cancels the running
// command and skips the rest of the word's line once it returns.
void RefusePromptWord(int line, const std::wstring& message);
// An object prompt of the running command took objectCount selected objects.
void NoteSelectionTaken(int objectCount);

// Case-insensitive equality of wide strings.
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
// Without the leading '_', '-' and '\'' of a macro word.
std::wstring StripCommandPrefixes(const std::wstring& word);
// Whole-text number in the C locale (finite only).
bool ParseNumber(const std::wstring& text, double& value);

// ---- watchers ----
std::vector<CRhinoEventWatcher*>& Watchers();
std::vector<CRhinoEventWatcherEx*>& WatchersEx();
void ReportWatcherException(const char* what);

// The registered watchers when a notification starts, held on the stack
// for the usual few: every object a playback pass moves raises three
// notifications, which then allocate nothing.
template <class W>
class WatcherSnapshot {
 public:
  explicit WatcherSnapshot(const std::vector<W*>& live) : m_size(live.size()) {
    if (m_size <= kInline)
      std::copy(live.begin(), live.end(), m_inline);
    else
      m_heap.assign(live.begin(), live.end());
  }
  WatcherSnapshot(const WatcherSnapshot&) = delete;
  WatcherSnapshot& operator=(const WatcherSnapshot&) = delete;
  W* const* begin() const { return m_size <= kInline ? m_inline : m_heap.data(); }
  W* const* end() const { return begin() + m_size; }

 private:
  static constexpr size_t kInline = 16;
  size_t m_size;
  W* m_inline[kInline];
  std::vector<W*> m_heap;
};

// Calls f on each registered, enabled watcher, in registration order. A
// watcher that unregisters (or is destroyed) during the loop is skipped.
template <class F>
void ForEachWatcher(F&& f) {
  const WatcherSnapshot<CRhinoEventWatcher> snapshot(Watchers());
  for (CRhinoEventWatcher* w : snapshot) {
    const auto& live = Watchers();
    if (std::find(live.begin(), live.end(), w) == live.end() || !w->IsEnabled()) continue;
    try {
      const vorlane::host::DocumentWorkMeter::Pause handler;
      f(*w);
    } catch (const std::exception& e) {
      ReportWatcherException(e.what());
    } catch (...) {
      ReportWatcherException("unknown exception");
    }
  }
}

template <class T, class F>
void ForEachWatcherEx(F&& f) {
  const WatcherSnapshot<CRhinoEventWatcherEx> snapshot(WatchersEx());
  for (CRhinoEventWatcherEx* w : snapshot) {
    const auto& live = WatchersEx();
    if (std::find(live.begin(), live.end(), w) == live.end() || !w->IsEnabled()) continue;
    T* t = dynamic_cast<T*>(w);
    if (!t) continue;
    try {
      const vorlane::host::DocumentWorkMeter::Pause handler;
      f(*t);
    } catch (const std::exception& e) {
      ReportWatcherException(e.what());
    } catch (...) {
      ReportWatcherException("unknown exception");
    }
  }
}

// ---- documents ----
std::vector<CRhinoDoc*>& LiveDocs();
bool IsLiveDoc(const CRhinoDoc* doc);
// The document of the innermost running command, else the active document.
CRhinoDoc* CommandDoc();
// Next process-wide runtime serial number of an object (from 1).
unsigned int NextObjectSerialNumber();

}  // namespace vorlane::host::detail

struct CRhinoApp::State {
  struct Running {
    CRhinoCommand* command;
    CRhinoDoc* doc;
  };
  std::vector<vorlane::host::detail::MacroStream*> streams;  // innermost last
  std::vector<Running> running;                              // innermost last
  int scriptRunnerDepth = 0;  // macros started by RunScript, running now
  CRhinoCommand::result lastResult = CRhinoCommand::success;
  unsigned int idleCount = 0;
};

// ---- the document's inside ----

struct CRhinoObjectSlot {
  ON_UUID id = ON_nil_uuid;
  // Every version the object had (a replace or transform adds one); the
  // current one is what the document shows, deleted or not; the others are
  // deleted records kept while undo steps refer to them.
  std::vector<std::unique_ptr<CRhinoObject>> versions;
  CRhinoObject* current = nullptr;
  size_t order = 0;  // place in the document's insertion order
};

struct CRhinoUndoStep {
  virtual ~CRhinoUndoStep() = default;
  virtual void Apply(CRhinoDoc& doc, bool bUndo) = 0;
  // Object versions the step needs kept.
  virtual std::vector<const CRhinoObject*> Refs() const { return {}; }
};

struct CRhinoUndoRecord {
  unsigned int sn = 0;
  std::wstring description;
  const CRhinoCommand* command = nullptr;
  std::vector<std::unique_ptr<CRhinoUndoStep>> steps;
};

struct CRhinoDoc::Impl {
  std::vector<std::unique_ptr<CRhinoObjectSlot>> slots;  // insertion order
  // The current version of each id (its slot is the version's m_slot). Found
  // by id only, never walked: the table's order is `slots`. Open addressing,
  // so a lookup reads one flat array, not a chain of nodes, and finds the
  // object there without reading the slot.
  ON_UuidIndex<CRhinoObject*> byId;
  CRhinoSerialIndex<CRhinoObject> bySn;
  std::unordered_map<const CRhinoObject*, int> undoRefs;
  // Exactly the objects whose selected flag is set, so that clearing and
  // listing the selection cost what is selected, not the whole table.
  std::unordered_set<CRhinoObject*> selected;
  std::unique_ptr<CRhinoUndoRecord> open;
  std::vector<std::unique_ptr<CRhinoUndoRecord>> undo, redo;
  bool recordingEnabled = true;
  bool replaying = false;  // undo or redo in progress
  bool replayingUndo = false;  // that replay is an undo
  // Versions no longer needed, released at the next idle pass so that
  // callers still holding them through the current operation are safe.
  struct Released {
    // The exact geometry class whose spare it can be; null: freed when released.
    const ON_ClassId* spareClass;
    std::unique_ptr<CRhinoObject> object;
  };
  std::vector<Released> graveyard;
  // The versions the last idle pass released, kept whole for their storage,
  // by the exact class of their geometry: a transform's new version takes one
  // and assigns the geometry and attributes into it (reusing the arrays and
  // the object) instead of allocating both. What the next idle pass finds
  // unused is freed, and at most as many as the document has objects (or
  // kMinSpareVersions) are kept, so this never holds more than one pass's
  // worth of replaced versions.
  std::vector<std::pair<const ON_ClassId*, std::vector<std::unique_ptr<CRhinoObject>>>> spareVersions;
  static constexpr size_t kMinSpareVersions = 64;
  // Morph-control captives by captive id: the control that holds each one
  // and its shape when captured, which every later shape of the control
  // deforms afresh. The shapes are copies of plug-in geometry and carry the
  // plug-ins' user data, whose code lives in their libraries: they go with
  // the document, which closes before any plug-in's library is unloaded.
  struct Captive {
    ON_UUID control = ON_nil_uuid;
    std::shared_ptr<const ON_Geometry> original;
  };
  std::map<ON_UUID, Captive, ON_UuidByteLess> captives;
};

// Works on the private parts of documents, objects and tables.
struct CRhinoDocImpl {
  static CRhinoDoc::Impl& Of(CRhinoDoc& doc) { return *doc.m_impl; }
  static const CRhinoDoc::Impl& Of(const CRhinoDoc& doc) { return *doc.m_impl; }
  static void SetModified(CRhinoDoc& doc) { doc.m_modified = true; }
  static std::map<std::wstring, std::wstring>& UserStrings(CRhinoDoc& doc) { return doc.m_user_strings; }
  static std::vector<ON_Layer>& Layers(CRhinoLayerTable& t) {
    t.m_child_index_valid = false;
    return t.m_layers;
  }
  static std::vector<CRhinoGroup>& Groups(CRhinoGroupTable& t) { return t.m_groups; }

  static CRhinoObjectSlot* SlotOf(const CRhinoDoc& doc, const ON_UUID& id);
  // The current version of the id (deleted or not), or null.
  static CRhinoObject* CurrentOf(const CRhinoDoc& doc, const ON_UUID& id) {
    CRhinoObject* const* current = Of(doc).byId.Find(id);
    return current ? *current : nullptr;
  }
  // The live (not deleted) object the reference names in the document, or null.
  static CRhinoObject* Live(CRhinoDoc& doc, const CRhinoObjRef& ref);

  // Selection without checks; raises the events when the state changes.
  static void SetSelected(CRhinoDoc& doc, CRhinoObject& object, bool bSelected);
  // Makes `object` the slot's current version with the given deleted state,
  // raising the matching events; the displaced version is purged when nothing needs it.
  static void SetSlotState(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* object, bool bDeleted);
  static void SetAttributes(CRhinoDoc& doc, CRhinoObject& object, const ON_3dmObjectAttributes& attributes,
                            bool bRaise);
  // Destroys a version that is neither current nor referenced by an undo step.
  static void PurgeIfUnused(CRhinoDoc& doc, CRhinoObject* object);
  // The same for a version of `slot`, which is then not looked up again.
  static void PurgeIfUnused(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* object);

  // True when changes go into an open undo record now.
  static bool Recording(const CRhinoDoc& doc);
  static void Record(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoStep> step);
  static void DropRecord(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoRecord> record);

  static void RecordSlotChange(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* beforeObject, bool beforeDeleted,
                               CRhinoObject* afterObject, bool afterDeleted);
  // Replaces the object's geometry with `geometry` (owned), returning the new
  // live version, which gets `attributes` (the old ones when null) and the old id.
  static CRhinoObject* Replace(CRhinoDoc& doc, CRhinoObject& old, ON_Geometry* geometry,
                               const ON_3dmObjectAttributes* attributes = nullptr);
  // Replace for geometry the caller has found storable, in the old object's slot.
  static CRhinoObject* ReplaceChecked(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject& old, ON_Geometry* geometry,
                                      const ON_3dmObjectAttributes* attributes);
  // Makes `object` (owned, outside any document, storable) the slot's live
  // version in place of `old`, with old's id.
  static CRhinoObject* ReplaceWith(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject& old, CRhinoObject* object);

  static void SetObjectDoc(CRhinoObject& o, CRhinoDoc* doc) { o.m_doc = doc; }
  static CRhinoObjectAttributes& Attributes(CRhinoObject& o) { return o.m_attributes; }
  static void SetDeletedFlag(CRhinoObject& o, bool b) { o.m_deleted = b; }
  // Sets the flag and keeps the document's selected set in step (no events).
  static void SetSelectedFlag(CRhinoDoc& doc, CRhinoObject& o, bool b) {
    // The set holds exactly the flagged objects: a flag that stays (every
    // replace clears an unselected one's twice) needs no hash lookup.
    if (o.m_selected == b) return;
    o.m_selected = b;
    if (b)
      Of(doc).selected.insert(&o);
    else
      Of(doc).selected.erase(&o);
  }
  static void SetDocForTables(CRhinoDoc& doc);
  // Puts the definition back at its index (it is the last one) or takes it off the end.
  static void SetDefinitionPresent(CRhinoDoc& doc, int index, const CRhinoInstanceDefinition& definition, bool present) {
    auto& definitions = doc.m_instance_definition_table.m_definitions;
    if (present && (int)definitions.size() == index)
      definitions.push_back(definition);
    else if (!present && (int)definitions.size() == index + 1)
      definitions.pop_back();
  }
  // Releases the graveyard's versions: those that can serve become the spare
  // versions (replacing the last pass's, which are freed), the rest are freed.
  static void FlushGraveyard(CRhinoDoc& doc);
  // A new version outside any document with a copy of `source`'s geometry and
  // its attributes, made in a spare version of the geometry's exact class
  // when there is one (with a new runtime serial number, unselected, no
  // grips or meshes), else freshly; null when the geometry cannot be copied.
  static std::unique_ptr<CRhinoObject> CopyObject(CRhinoDoc& doc, const CRhinoObject& source);
  // Takes the open record aside (timers and idle passes run as if no command
  // were running) and puts it back; a record of a document that is gone is dropped.
  static std::unique_ptr<CRhinoUndoRecord> TakeOpenRecord(CRhinoDoc& doc) { return std::move(Of(doc).open); }
  static void RestoreOpenRecord(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoRecord> record);
  // Transforms the count live objects as one operation (one pair of
  // transform events); results[i] gets what objects[i] became (null when it
  // could not move).
  static void Transform(CRhinoDoc& doc, CRhinoObject* const* objects, size_t count, const ON_Xform& xform,
                        bool bDeleteOriginal, bool bAddNewObjectToDoc, CRhinoObject** results);
};
