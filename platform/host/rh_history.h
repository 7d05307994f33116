#pragma once
// Construction history. A command that supports history fills a
// CRhinoHistory while it makes an object and stores it with the object
// (CRhinoHistoryRecordTable::CreateObjectHistory). The document keeps the
// record; when an input (antecedent) of a record changed since the record
// was last built, updating the descendants asks the command to make the
// output again (CRhinoCommand::ReplayHistory) and replaces the output's
// geometry, keeping its id and attributes. The host updates stale
// descendants at the end of every command and at every idle pass while
// history update is on; CRhinoHistoryManager::UpdateDescendants does it at once.
#include <memory>
#include <vector>
#include "opennurbs.h"
#include "rh_object.h"

class CRhinoCommand;
class CRhinoDoc;

// One output of a replay: the existing object, and the replacement the
// command makes (an object outside any document, made with
// CRhinoObject::CreateForGeometry or DuplicateRhinoObject; the history
// machinery takes ownership of it).
class CRhinoObjectPair {
 public:
  const CRhinoObject* m_object[2] = {nullptr, nullptr};
};
class CRhinoObjectPairArray : public std::vector<CRhinoObjectPair> {};

// What a command writes about how it made an object.
class CRhinoHistory {
 public:
  explicit CRhinoHistory(CRhinoCommand& command);
  void SetHistoryVersion(int version) { m_record.m_version = version; }
  int HistoryVersion() const { return m_record.m_version; }
  void SetCopyOnReplaceObject(bool b) { m_record.m_bCopyOnReplaceObject = b; }
  // An input object: a live object's id, which becomes an antecedent.
  bool SetObjRefValue(int value_id, const CRhinoObjRef& ref);
  bool SetBoolValue(int value_id, bool b) { return m_record.SetBoolValue(value_id, b); }
  bool SetIntValue(int value_id, int i) { return m_record.SetIntValue(value_id, i); }
  bool SetDoubleValue(int value_id, double d) { return m_record.SetDoubleValue(value_id, d); }
  bool SetPointValue(int value_id, const ON_3dPoint& p) { return m_record.SetPointValue(value_id, p); }
  bool SetVectorValue(int value_id, const ON_3dVector& v) { return m_record.SetVectorValue(value_id, v); }
  const ON_HistoryRecord& Record() const { return m_record; }

 private:
  ON_HistoryRecord m_record;
};

// A record the document keeps.
class CRhinoHistoryRecord : public ON_HistoryRecord {
 public:
  CRhinoHistoryRecord(CRhinoDoc& doc, const ON_HistoryRecord& record) : ON_HistoryRecord(record), m_doc(&doc) {}
  ON_UUID HistoryRecordId() const { return m_record_id; }
  int HistoryVersion() const { return m_version; }
  CRhinoDoc* Document() const { return m_doc; }
  // Some antecedent is not a live object of the document.
  bool MissingAntecedents() const;
  // The object reference stored under value_id; false when there is none or
  // its object is not a live object of the document.
  bool GetRhinoObjRef(int value_id, CRhinoObjRef& ref) const;

 private:
  friend class CRhinoHistoryRecordTable;
  friend class CRhinoHistoryManager;
  // The antecedents' runtime serial numbers (0: missing) when the
  // descendants were last built; a difference makes the record stale.
  std::vector<unsigned int> AntecedentSerials() const;
  CRhinoDoc* m_doc;
  std::vector<unsigned int> m_built_from;
};

class CRhinoHistoryRecordTable {
 public:
  // Stores the history as the record of the object (a live object of this
  // document), replacing a record it had; false when the object is not live
  // here or the history names no command.
  bool CreateObjectHistory(const CRhinoObject* object, const CRhinoHistory& history);
  // A stored record (from a document file): a record id and a command id,
  // each descendant a live object of this document without a record, and a
  // record id not in use; otherwise false and nothing is kept.
  bool AddRecord(const ON_HistoryRecord& record);
  int RecordCount() const { return (int)m_records.size(); }
  // In the order the records were made; null when out of range.
  const CRhinoHistoryRecord* Record(int index) const;
  const CRhinoHistoryRecord* FindRecord(const ON_UUID& record_id) const;
  // The record whose descendant the object is; null when none.
  const CRhinoHistoryRecord* RecordOfDescendant(const ON_UUID& object_id) const;
  // The records that list the object among their antecedents.
  std::vector<const CRhinoHistoryRecord*> RecordsOfAntecedent(const ON_UUID& object_id) const;
  bool DeleteRecord(const ON_UUID& record_id);
  void Clear() { m_records.clear(); }

 private:
  friend class CRhinoDoc;
  friend class CRhinoHistoryManager;
  friend struct CRhinoDocImpl;
  CRhinoDoc* m_doc = nullptr;
  std::vector<std::unique_ptr<CRhinoHistoryRecord>> m_records;
};

class CRhinoHistoryManager {
 public:
  // Commands that support history write records while recording is on, or
  // for the next command once it is set to record (cleared when that command ends).
  bool HistoryRecordingEnabled() const { return m_recording; }
  void EnableHistoryRecording(bool b) { m_recording = b; }
  bool RecordNextCommand() const { return m_record_next; }
  void SetRecordNextCommand(bool b) { m_record_next = b; }
  // True when the running command should write history.
  bool RecordingThisCommand() const { return m_recording || m_record_next; }
  // Whether the host updates stale descendants by itself (default on).
  bool HistoryUpdateEnabled() const { return m_update; }
  void EnableHistoryUpdate(bool b) { m_update = b; }
  // A test switch: while on, an update replaces each output by a new object
  // with a new id (the record then names the new one), as the real host may,
  // so that code following an output through its record can be exercised.
  // The record's change is not undone with the objects.
  bool ReplacesWithNewIds() const { return m_new_ids; }
  void SetReplacesWithNewIds(bool b) { m_new_ids = b; }
  // Replays every record whose antecedents changed since it was last built,
  // in record order and again while a replay changed an object (so chains
  // follow), at most once per record and call. Returns how many objects were replaced.
  int UpdateDescendants();

 private:
  friend class CRhinoDoc;
  friend struct CRhinoDocImpl;
  // Undo and Redo restore a record's outputs together with its inputs, as
  // they stood when a command's end had built the one from the other: a
  // record whose outputs or inputs the replay changed is built from the
  // inputs it left, and no update replays it (which would put a new change in
  // place of the redo, or leave the Undo of an input's deletion a record of
  // its own). DescendantSerials is taken before the replay, MarkReplayedBuilt
  // after it.
  std::vector<std::vector<unsigned int>> DescendantSerials() const;
  void MarkReplayedBuilt(const std::vector<std::vector<unsigned int>>& before);
  CRhinoDoc* m_doc = nullptr;
  bool m_recording = false;
  bool m_record_next = false;
  bool m_update = true;
  bool m_new_ids = false;
};

// The document's history manager (never null here).
CRhinoHistoryManager* RhinoHistoryManager(CRhinoDoc& doc);
