// Construction history: records, their table, and the update of descendants.
#include "rh_history.h"

#include <algorithm>
#include <exception>

#include "rh_app.h"
#include "rh_command.h"
#include "rh_doc.h"
#include "rh_internal.h"

namespace {

// A deleted object counts as absent, so callers treat deletion and an unknown id alike.
const CRhinoObject* LiveObject(const CRhinoDoc& doc, const ON_UUID& id) {
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

}  // namespace

// ---- CRhinoHistory ----

CRhinoHistory::CRhinoHistory(CRhinoCommand& command) { m_record.m_command_id = command.CommandUUID(); }

// Stores the id, not the pointer, so a replay finds whatever live object has that id by then.
// False for a reference without a live object.
bool CRhinoHistory::SetObjRefValue(int value_id, const CRhinoObjRef& ref) {
  const CRhinoObject* object = ref.Object();
  if (!object || object->IsDeleted()) return false;
  return m_record.SetUuidValue(value_id, object->Id());
}

// ---- CRhinoHistoryRecord ----

bool CRhinoHistoryRecord::MissingAntecedents() const {
  return std::any_of(m_antecedents.begin(), m_antecedents.end(),
                     [&](const ON_UUID& id) { return LiveObject(*m_doc, id) == nullptr; });
}

bool CRhinoHistoryRecord::GetRhinoObjRef(int value_id, CRhinoObjRef& ref) const {
  ON_UUID id;
  // The reference is left unchanged when the value is absent or its object is no longer live.
  if (!GetUuidValue(value_id, &id)) return false;
  const CRhinoObject* object = LiveObject(*m_doc, id);
  if (!object) return false;
  ref = CRhinoObjRef(object);
  return true;
}

std::vector<unsigned int> CRhinoHistoryRecord::AntecedentSerials() const {
  std::vector<unsigned int> serials;
  serials.reserve(m_antecedents.size());
  for (const ON_UUID& id : m_antecedents) {
    const CRhinoObject* object = LiveObject(*m_doc, id);
    // A missing antecedent gives 0 and keeps its place, so positions still match m_antecedents.
    // With A at serial 41 and B deleted the list is {41, 0}; it differs again once B is back or A
    // is replaced, and that difference is what triggers a replay.
    serials.push_back(object ? object->RuntimeSerialNumber() : 0u);
  }
  return serials;
}

// ---- CRhinoHistoryRecordTable ----

bool CRhinoHistoryRecordTable::CreateObjectHistory(const CRhinoObject* object, const CRhinoHistory& history) {
  if (!m_doc || !object || ON_UuidIsNil(history.Record().m_command_id)) return false;
  // Compares pointers, not just ids: an object that has since been replaced under the same id is
  // refused.
  if (LiveObject(*m_doc, object->Id()) != object) return false;
  ON_HistoryRecord record = history.Record();
  // Each call gets its own record id and exactly one descendant, so one CRhinoHistory can serve
  // several objects.
  record.m_record_id = ON_CreateUuid();
  record.m_descendants.clear();
  record.AddDescendant(object->Id());
  // An object descends from at most one record, so the earlier one is removed before the new one
  // is stored.
  if (const CRhinoHistoryRecord* old = RecordOfDescendant(object->Id())) DeleteRecord(old->HistoryRecordId());
  auto stored = std::make_unique<CRhinoHistoryRecord>(*m_doc, record);
  // Saves the antecedents' present serials as the baseline, so the record counts as up to date
  // until one of them changes.
  stored->m_built_from = stored->AntecedentSerials();
  m_records.push_back(std::move(stored));
  return true;
}

bool CRhinoHistoryRecordTable::AddRecord(const ON_HistoryRecord& record) {
  if (!m_doc || !record.IsValid() || record.m_descendants.empty() || FindRecord(record.m_record_id)) return false;
  // Every descendant must be live and not yet belong to a record; all are checked before anything
  // is stored, so a refusal leaves the table as it was.
  for (const ON_UUID& id : record.m_descendants)
    if (!LiveObject(*m_doc, id) || RecordOfDescendant(id)) return false;
  auto stored = std::make_unique<CRhinoHistoryRecord>(*m_doc, record);
  stored->m_built_from = stored->AntecedentSerials();
  m_records.push_back(std::move(stored));
  return true;
}

const CRhinoHistoryRecord* CRhinoHistoryRecordTable::Record(int index) const {
  return index >= 0 && index < RecordCount() ? m_records[(size_t)index].get() : nullptr;
}

const CRhinoHistoryRecord* CRhinoHistoryRecordTable::FindRecord(const ON_UUID& record_id) const {
  for (const auto& r : m_records)
    if (r->m_record_id == record_id) return r.get();
  return nullptr;
}

const CRhinoHistoryRecord* CRhinoHistoryRecordTable::RecordOfDescendant(const ON_UUID& object_id) const {
  if (ON_UuidIsNil(object_id)) return nullptr;
  for (const auto& r : m_records)
    if (r->IsDescendant(object_id)) return r.get();
  return nullptr;
}

std::vector<const CRhinoHistoryRecord*> CRhinoHistoryRecordTable::RecordsOfAntecedent(const ON_UUID& object_id) const {
  std::vector<const CRhinoHistoryRecord*> out;
  if (ON_UuidIsNil(object_id)) return out;
  for (const auto& r : m_records)
    if (r->IsAntecedent(object_id)) out.push_back(r.get());
  return out;
}

bool CRhinoHistoryRecordTable::DeleteRecord(const ON_UUID& record_id) {
  const auto it = std::find_if(m_records.begin(), m_records.end(),
                               [&](const std::unique_ptr<CRhinoHistoryRecord>& r) { return r->m_record_id == record_id; });
  if (it == m_records.end()) return false;
  // Erasing destroys the record, so pointers to it from the lookup methods dangle afterwards.
  m_records.erase(it);
  return true;
}

// ---- CRhinoHistoryManager ----

int CRhinoHistoryManager::UpdateDescendants() {
  if (!m_doc) return 0;
  CRhinoDoc& doc = *m_doc;
  CRhinoHistoryRecordTable& table = doc.m_history_record_table;
  int replaced = 0;
  std::vector<ON_UUID> replayed;
  // Passes repeat until one replaces nothing, so chains settle in any table order. Say C is built
  // from B and B from A, with C's record stored first: after A changes, pass one skips C and
  // replaces B, pass two sees B's new serial and replaces C, and pass three ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    // A replay may add or drop records (a plug-in's watcher); walk by id.
    std::vector<ON_UUID> ids;
    for (const auto& r : table.m_records) ids.push_back(r->m_record_id);
    for (const ON_UUID& recordId : ids) {
      CRhinoHistoryRecord* record = const_cast<CRhinoHistoryRecord*>(table.FindRecord(recordId));
      // A record replays at most once per call, which also ends the loop when records depend on
      // each other in a circle.
      if (!record || std::find(replayed.begin(), replayed.end(), recordId) != replayed.end()) continue;
      std::vector<unsigned int> now = record->AntecedentSerials();
      if (now == record->m_built_from) continue;
      // The baseline moves on before the replay, so a failed replay or an unknown command is not
      // tried again until an antecedent changes once more.
      record->m_built_from = std::move(now);
      replayed.push_back(recordId);
      CRhinoCommand* command = CRhinoCommandTable::Instance().FindByUuid(record->m_command_id);
      if (!command) continue;
      CRhinoObjectPairArray pairs;
      for (const ON_UUID& id : record->m_descendants)
        if (const CRhinoObject* existing = LiveObject(doc, id)) {
          CRhinoObjectPair pair;
          // Slot 0 holds the object to replace; the command is expected to put its new object in
          // slot 1.
          pair.m_object[0] = existing;
          pairs.push_back(pair);
        }
      if (pairs.empty()) continue;
      bool ok = false;
      try {
        // An exception leaves ok false and stays inside this record; the loop below still runs, to
        // free what the command had already made.
        ok = command->ReplayHistory(*record, pairs);
      } catch (const std::exception& e) {
        RhinoApp().Print(L"History replay of %ls failed: %hs\n", command->EnglishCommandName(), e.what());
      } catch (...) {
        RhinoApp().Print(L"History replay of %ls failed: unknown exception\n", command->EnglishCommandName());
      }
      for (CRhinoObjectPair& pair : pairs) {
        // Takes ownership of the new object, so each path that skips it also frees it. One that is
        // already in a document belongs there and is let go instead.
        std::unique_ptr<const CRhinoObject> made(pair.m_object[1]);
        if (!ok || !made || !made->Geometry() || made->Document()) {
          if (made && made->Document()) made.release();  // not ours to delete
          continue;
        }
        const CRhinoObject* existing = LiveObject(doc, pair.m_object[0]->Id());
        if (!existing) continue;
        const ON_3dmObjectAttributes& attributes =
            record->m_bCopyOnReplaceObject ? existing->Attributes() : made->Attributes();
        ON_3dmObjectAttributes kept = attributes;
        if (m_new_ids) {
          const ON_UUID oldId = existing->Id();
          // The id is cleared so that the new object does not claim the old one's.
          kept.m_uuid = ON_nil_uuid;
          std::unique_ptr<CRhinoObject> fresh(CRhinoObject::CreateForGeometry(made->Geometry()->DuplicateGeometry(), kept));
          // The new object is added before the old one is deleted, so a failed add leaves the old
          // one in place.
          if (!fresh || !doc.AddObject(fresh.get())) continue;
          // Ownership is given up only after the add succeeded, since the document holds the
          // object from then on.
          const ON_UUID freshId = fresh.release()->Id();
          // The record is pointed at the new id before the old object goes, so it still names a
          // live descendant for the next update.
          std::replace(record->m_descendants.begin(), record->m_descendants.end(), oldId, freshId);
          doc.DeleteObject(CRhinoObjRef(existing), true, true);
          ++replaced;
          changed = true;
          continue;
        }
        // Without new ids the object is replaced in place, from a duplicate because the made
        // object is freed at the end of this step.
        if (CRhinoDocImpl::Replace(doc, const_cast<CRhinoObject&>(*existing), made->Geometry()->DuplicateGeometry(),
                                   &kept)) {
          ++replaced;
          changed = true;
        }
      }
    }
  }
  return replaced;
}

std::vector<std::vector<unsigned int>> CRhinoHistoryManager::DescendantSerials() const {
  std::vector<std::vector<unsigned int>> serials;
  if (!m_doc) return serials;
  for (const auto& record : m_doc->m_history_record_table.m_records) {
    // The outputs, then the inputs: a replay that changed either restored both.
    std::vector<unsigned int> of;
    for (const ON_UUID& id : record->m_descendants) {
      const CRhinoObject* o = LiveObject(*m_doc, id);
      // As with antecedents, 0 stands for an object that is not live. The outer list follows the
      // table's order, one entry per record.
      of.push_back(o ? o->RuntimeSerialNumber() : 0);
    }
    const std::vector<unsigned int> inputs = record->AntecedentSerials();
    of.insert(of.end(), inputs.begin(), inputs.end());
    serials.push_back(std::move(of));
  }
  return serials;
}

void CRhinoHistoryManager::MarkReplayedBuilt(const std::vector<std::vector<unsigned int>>& before) {
  const std::vector<std::vector<unsigned int>> now = DescendantSerials();
  // Snapshots are matched by position, so when the number of records differs nothing is marked.
  if (!m_doc || now.size() != before.size()) return;
  auto& records = m_doc->m_history_record_table.m_records;
  // A record whose serials differ from the snapshot takes the present inputs as its baseline, so
  // the next update does not replay it. For one output and one input, {7, 41} turning into {9, 44}
  // sets m_built_from to {44}; an unchanged record keeps its old baseline.
  for (size_t i = 0; i < records.size(); ++i)
    if (now[i] != before[i]) records[i]->m_built_from = records[i]->AntecedentSerials();
}

CRhinoHistoryManager* RhinoHistoryManager(CRhinoDoc& doc) { return &doc.HistoryManager(); }
