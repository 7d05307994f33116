/*
 * Finds the controllers that show handles by one walk over the document's objects and keeps the
 * answer until an event spoils it. The watcher's handlers only set the stale flag; the walk itself
 * waits for the next ShownControllers call, so a burst of changes costs one rebuild. Watch
 * installs or removes the watcher and sets the flag too, because changes made while nothing was
 * listening are unknown.
 */
#include "deform_ui/CurlControllerIndex.h"

#include <memory>
#include <set>

#include "deform/CurlStorage.h"

namespace {

constexpr const wchar_t* kIndexedStackKey = L"Tamsorin.Curl1.ControlStack";

// What of an object's attributes the index depends on.
struct IndexRelevance {
  bool controller = false;
  bool hidden = false;
  ON_wString stack;
  // The hidden flag alone does not count here, so adding or deleting ordinary geometry leaves the
  // index as it is.
  bool Matters() const { return controller || !stack.IsEmpty(); }
  friend bool operator==(const IndexRelevance& a, const IndexRelevance& b) {
    return a.controller == b.controller && a.hidden == b.hidden && a.stack == b.stack;
  }
};

IndexRelevance RelevanceOf(const ON_3dmObjectAttributes& a) {
  IndexRelevance r;
  r.controller = IsCurlControllerAttributes(a);
  r.hidden = a.m_mode == ON::object_mode::hidden_object || !a.m_visible;
  a.GetUserString(kIndexedStackKey, r.stack);
  // A stack of nothing but blanks counts as no stack.
  r.stack.TrimLeftAndRight();
  return r;
}

}  // namespace

class CurlControllerIndex::Watcher : public CRhinoEventWatcher {
 public:
  explicit Watcher(CurlControllerIndex& index) : m_index(index) {}
  void OnNewDocument(CRhinoDoc&) override { m_index.MarkStale(); }
  void OnCloseDocument(CRhinoDoc&) override { m_index.MarkStale(); }
  void OnEndOpenDocument(CRhinoDoc&, const wchar_t*, bool, bool) override { m_index.MarkStale(); }
  void OnAddObject(CRhinoDoc&, CRhinoObject& o) override { Touch(o.Attributes()); }
  void OnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { Touch(o.Attributes()); }
  void OnUnDeleteObject(CRhinoDoc&, CRhinoObject& o) override { Touch(o.Attributes()); }
  void OnReplaceObject(CRhinoDoc&, CRhinoObject& before, CRhinoObject& after) override {
    Compare(before.Attributes(), after.Attributes());
  }
  void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject& o, const CRhinoObjectAttributes& before) override {
    Compare(before, o.Attributes());
  }

 private:
  void Touch(const ON_3dmObjectAttributes& a) {
    if (RelevanceOf(a).Matters()) m_index.MarkStale();
  }
  // Both states are needed: an object that has just lost its stack no longer matters by itself,
  // yet the loss can change what is shown.
  void Compare(const ON_3dmObjectAttributes& before, const ON_3dmObjectAttributes& after) {
    if (!(RelevanceOf(before) == RelevanceOf(after))) m_index.MarkStale();
  }
  CurlControllerIndex& m_index;
};

namespace {
// Held by the base type because Watcher is private to the index and cannot be named in this
// function.
std::unique_ptr<CRhinoEventWatcher>& IndexWatcherSlot() {
  static std::unique_ptr<CRhinoEventWatcher> watcher;
  return watcher;
}
}  // namespace

void CurlControllerIndex::Watch(bool on) {
  if (on == m_watched) return;
  std::unique_ptr<CRhinoEventWatcher>& slot = IndexWatcherSlot();
  if (on && !slot) {
    slot = std::make_unique<Watcher>(*this);
    slot->Register();
    slot->Enable(true);
  } else if (!on && slot) {
    slot.reset();  // unregisters
  }
  m_watched = on;
  m_stale = true;
}

const std::vector<ON_UUID>& CurlControllerIndex::ShownControllers(CRhinoDoc& doc) {
  if (m_stale || !m_watched || m_docSerial != doc.RuntimeSerialNumber()) Rebuild(doc);
  return m_shown;
}

void CurlControllerIndex::Rebuild(CRhinoDoc& doc) {
  m_shown.clear();
  m_docSerial = doc.RuntimeSerialNumber();
  // Cleared before the walk, so an event that arrives during it still leaves the index stale.
  m_stale = false;
  ++m_buildCount;
  const auto state = static_cast<CRhinoObjectIterator::object_state>(7);  // normal, locked and hidden
  // Suppose no object stacks A, only a hidden one stacks B, and a hidden and a visible one stack
  // C. Then stacked holds B and C, visiblyStacked holds C, and A and C are shown.
  std::set<ON_UUID, ON_UuidByteLess> stacked, visiblyStacked;
  std::vector<ON_UUID> controllers;
  CRhinoObjectIterator it(doc, state, CRhinoObjectIterator::active_objects);
  for (const CRhinoObject* o = it.First(); o; o = it.Next()) {
    if (o->IsDeleted()) continue;
    if (IsCurlController(o)) {
      if (!ON_UuidIsNil(o->Id())) controllers.push_back(o->Id());
      // A controller is never counted as an object that stacks others.
      continue;
    }
    // A user's copy of a target names the controllers too but is none of theirs.
    for (const ON_UUID& id : BoundCurlControllers(doc, *o)) {
      stacked.insert(id);
      if (!o->IsHidden()) visiblyStacked.insert(id);
    }
  }
  for (const ON_UUID& id : controllers)
    if (!stacked.count(id) || visiblyStacked.count(id)) m_shown.push_back(id);
}

CurlControllerIndex& TheCurlControllerIndex() {
  static CurlControllerIndex index;
  return index;
}
