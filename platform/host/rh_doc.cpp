// CRhinoDoc: objects, selection, layers, groups, user strings and undo.
#include "rh_doc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <exception>
#include "rh_app.h"
#include "rh_grips.h"
#include "rh_hostapi.h"
#include "rh_internal.h"
#include "rh_watcher.h"
#include "rh_workmeter.h"

using vorlane::host::detail::ForEachWatcher;
using vorlane::host::detail::ForEachWatcherEx;

namespace vorlane::host::detail {

// The list is allocated once and never freed, so a document destroyed while the process ends can
// still take itself out. It holds plain pointers: the CRhinoDoc constructor adds an entry and the
// destructor erases it, and the list owns nothing.
std::vector<CRhinoDoc*>& LiveDocs() {
  static auto* docs = new std::vector<CRhinoDoc*>();
  return *docs;
}

// Only the pointer value is compared and `doc` is never dereferenced, so the question may be asked
// about a document that is already destroyed. Null gives false.
bool IsLiveDoc(const CRhinoDoc* doc) {
  const auto& docs = LiveDocs();
  return doc && std::find(docs.begin(), docs.end(), doc) != docs.end();
}

// The innermost running command decides, so a nested command works on its own document. When that
// document was closed by the command, the pointer on the running stack is stale and the active
// document is used instead, which may be null.
CRhinoDoc* CommandDoc() {
  const auto& running = RhinoApp().Internal().running;
  if (!running.empty() && IsLiveDoc(running.back().doc)) return running.back().doc;
  return RhinoApp().ActiveDoc();
}

// One counter serves all documents, so a serial names one object version in the whole process. The
// first number given is 1. A new version gets a new number even when it keeps the object's id.
unsigned int NextObjectSerialNumber() {
  static unsigned int last = 0;
  return ++last;
}

}  // namespace vorlane::host::detail

namespace {

// These counters are shared by all documents and incremented before use, so the first serial is 1.
// That leaves 0 free for "no record", which BeginUndoRecordEx returns and EndUndoRecord refuses.
unsigned int g_last_doc_sn = 0;
unsigned int g_last_undo_sn = 0;
unsigned int g_last_transform_event_sn = 0;

// A live layer: objects are never placed on a deleted one.
bool IsValidLayerIndex(const CRhinoDoc& doc, int index) {
  // The bounds are tested first, so the table is read only with an index it has.
  return index >= 0 && index < doc.m_layer_table.LayerCount() && !doc.m_layer_table[index].IsDeleted();
}

// A group of the table that is not deleted: an object's attributes name no other.
bool IsLiveGroupIndex(const CRhinoDoc& doc, int index) {
  return index >= 0 && index < doc.m_group_table.GroupCount() && !doc.m_group_table[index].IsDeleted();
}

bool NamesOnlyLiveGroups(const CRhinoDoc& doc, const ON_3dmObjectAttributes& attributes) {
  for (int g : attributes.Groups())
    if (!IsLiveGroupIndex(doc, g)) return false;
  return true;
}

// ---- undo steps ----

// One object slot going from one (version, deleted) state to another: add,
// delete, undelete, replace and transform are all of this kind.
struct SlotStep : CRhinoUndoStep {
  // The slot and both versions are plain pointers. The versions stay alive because Refs reports
  // them and Record counts them in undoRefs; the slots stay because Clear drops the records before
  // it drops the slots.
  CRhinoObjectSlot* slot;
  CRhinoObject* before;
  bool beforeDeleted;
  CRhinoObject* after;
  bool afterDeleted;
  SlotStep(CRhinoObjectSlot* s, CRhinoObject* b, bool bd, CRhinoObject* a, bool ad)
      : slot(s), before(b), beforeDeleted(bd), after(a), afterDeleted(ad) {}
  // AddObject records (object, deleted) to (object, live). Undoing an add therefore only marks the
  // object deleted, and Redo brings back the same version at the same address.
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    if (bUndo)
      CRhinoDocImpl::SetSlotState(doc, *slot, before, beforeDeleted);
    else
      CRhinoDocImpl::SetSlotState(doc, *slot, after, afterDeleted);
  }
  // For an add or a delete both entries are the same object, which is then counted twice. Record
  // and DropRecord walk this same list, so the counts still balance.
  std::vector<const CRhinoObject*> Refs() const override { return {before, after}; }
};

// Gives `target` what the change from `from` to `to` changed, field by field
// (each user string by its key), leaving what it did not change as the
// target has it.
void CarryAttributeChange(ON_3dmObjectAttributes& target, const ON_3dmObjectAttributes& from,
                          const ON_3dmObjectAttributes& to) {
  if (from.m_name != to.m_name) target.m_name = to.m_name;
  if (from.m_layer_index != to.m_layer_index) target.m_layer_index = to.m_layer_index;
  if (!(from.m_color == to.m_color)) target.m_color = to.m_color;
  if (from.m_visible != to.m_visible) target.m_visible = to.m_visible;
  if (from.m_mode != to.m_mode) target.m_mode = to.m_mode;
  if (from.m_wire_density != to.m_wire_density) target.m_wire_density = to.m_wire_density;
  // Group membership is carried as a whole list, not group by group: if the change touched the
  // list at all, the target ends with exactly the groups of `to`.
  if (from.Groups() != to.Groups()) {
    target.RemoveFromAllGroups();
    for (int g : to.Groups()) target.AddToGroup(g);
  }
  const ON_MeshParameters* a = from.CustomRenderMeshParameters();
  const ON_MeshParameters* b = to.CustomRenderMeshParameters();
  // Comparing the pointers first settles the case where both are null or the same; the values are
  // compared only when both sides have parameters of their own.
  if (!(a == b || (a && b && *a == *b))) {
    if (b)
      target.SetCustomRenderMeshParameters(*b);
    else
      target.DeleteCustomRenderMeshParameters();
  }
  const auto fromStrings = from.GetUserStrings(), toStrings = to.GetUserStrings();
  ON_wString value;
  // A key counts as changed when `from` lacks it or holds other text. With from {a=1, b=2} and to
  // {a=1, b=3}, only b is written, and a keeps whatever the target has.
  for (const auto& [key, text] : toStrings)
    if (!from.GetUserString(key.Array(), value) || value != text) target.SetUserString(key.Array(), text.Array());
  // Keys that `from` had and `to` lacks were removed by the change, so they are removed from the
  // target as well.
  for (const auto& [key, text] : fromStrings)
    if (!to.GetUserString(key.Array(), value)) target.DeleteUserString(key.Array());
}

// The attributes are the object's, not one version's: the step reaches the
// slot's current version, also one made since without a record (a pose set
// by a plug-in, a hand move put back). The version the change was made in
// stays as an earlier step holds it (the "after" of a move), and such a step
// may put it back later: the change is taken out of it, and given to it
// again, with the current version, so that it never brings back a change
// that was undone (a group undone, a name, a layer that is gone).
struct AttributeStep : CRhinoUndoStep {
  CRhinoObjectSlot* slot;
  CRhinoObject* changed;  // the version the change was made in
  ON_3dmObjectAttributes before, after;
  AttributeStep(CRhinoObjectSlot* s, CRhinoObject* o, const ON_3dmObjectAttributes& b, const ON_3dmObjectAttributes& a)
      : slot(s), changed(o), before(b), after(a) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    const ON_3dmObjectAttributes& from = bUndo ? after : before;
    const ON_3dmObjectAttributes& to = bUndo ? before : after;
    // Say a rename was made in version 1 and a move without a record then made version 2 current.
    // Undo takes only the rename out of version 1, and gives version 2 the complete earlier
    // attributes below.
    if (changed != slot->current) {
      ON_3dmObjectAttributes kept = changed->Attributes();
      CarryAttributeChange(kept, from, to);
      // No modify event is raised here, since this version is not the one the document shows.
      CRhinoDocImpl::SetAttributes(doc, *changed, kept, false);
    }
    // The current version gets the full set, not only the changed fields. SetAttributes keeps its
    // id, and the event is raised only for an object that is not deleted.
    if (slot->current) CRhinoDocImpl::SetAttributes(doc, *slot->current, to, !slot->current->IsDeleted());
  }
  std::vector<const CRhinoObject*> Refs() const override { return {changed}; }
};

// The layer is removed or put back only at the end of the table, where its index fits: with index
// 3, Undo needs exactly 4 layers and Redo exactly 3. In any other state the step leaves the table
// alone, as removing an entry in the middle would shift the layer indexes that objects store.
struct LayerAddStep : CRhinoUndoStep {
  int index;
  ON_Layer layer;
  LayerAddStep(int i, const ON_Layer& l) : index(i), layer(l) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& layers = CRhinoDocImpl::Layers(doc.m_layer_table);
    if (bUndo && (int)layers.size() == index + 1) {
      layers.pop_back();
      // If the layer taken off was the current one, its index now lies past the end, so layer 0
      // becomes current.
      if (doc.m_layer_table.CurrentLayerIndex() >= (int)layers.size()) doc.m_layer_table.SetCurrentLayerIndex(0);
    } else if (!bUndo && (int)layers.size() == index) {
      layers.push_back(layer);
    }
  }
};

// Holds complete copies of the layer before and after. DeleteLayer uses it too, with copies that
// differ only in the deleted flag, so undoing a deletion needs no step of its own.
struct LayerModifyStep : CRhinoUndoStep {
  int index;
  ON_Layer before, after;
  LayerModifyStep(int i, const ON_Layer& b, const ON_Layer& a) : index(i), before(b), after(a) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& layers = CRhinoDocImpl::Layers(doc.m_layer_table);
    if (index >= 0 && index < (int)layers.size()) layers[(size_t)index] = bUndo ? before : after;
  }
};

// Adding a group is undone by taking it off the end of the table: a deleted
// entry left in its place would keep the name a group revived by an earlier
// step's Undo has too, and the next group would not get the index it had.
struct GroupAddStep : CRhinoUndoStep {
  CRhinoGroup group;
  explicit GroupAddStep(const CRhinoGroup& g) : group(g) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& groups = CRhinoDocImpl::Groups(doc.m_group_table);
    if (bUndo && (int)groups.size() == group.m_index + 1)
      groups.pop_back();
    else if (!bUndo && (int)groups.size() == group.m_index)
      groups.push_back(group);
  }
};

// DeleteGroup records the members' attribute changes before this step. Undo runs backwards, so the
// group is live again before its members get their membership back.
struct GroupStateStep : CRhinoUndoStep {
  int index;
  bool beforeDeleted, afterDeleted;
  GroupStateStep(int i, bool b, bool a) : index(i), beforeDeleted(b), afterDeleted(a) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& groups = CRhinoDocImpl::Groups(doc.m_group_table);
    if (index >= 0 && index < (int)groups.size()) groups[(size_t)index].m_deleted = bUndo ? beforeDeleted : afterDeleted;
  }
};

struct GroupNameStep : CRhinoUndoStep {
  int index;
  ON_wString before, after;
  GroupNameStep(int i, ON_wString b, ON_wString a) : index(i), before(std::move(b)), after(std::move(a)) {}
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& groups = CRhinoDocImpl::Groups(doc.m_group_table);
    if (index >= 0 && index < (int)groups.size()) groups[(size_t)index].m_name = bUndo ? before : after;
  }
};

struct DocStringStep : CRhinoUndoStep {
  std::wstring key;
  // An optional without a value means that the key is absent. Undoing the first setting of a key
  // therefore erases it instead of leaving an empty string.
  std::optional<std::wstring> before, after;
  // SetDocTextString also calls this with bUndo false to make the change in the first place, so
  // doing and redoing share one path.
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    auto& strings = CRhinoDocImpl::UserStrings(doc);
    const std::optional<std::wstring>& v = bUndo ? before : after;
    if (v)
      strings[key] = *v;
    else
      strings.erase(key);
  }
};

// Owns the plug-in's handler, which is destroyed with the undo record. The command and serial
// number are copied from the record that was open when the handler was added.
struct CustomStep : CRhinoUndoStep {
  std::unique_ptr<CRhinoUndoEventHandler> handler;
  const CRhinoCommand* command = nullptr;
  unsigned int sn = 0;
  void Apply(CRhinoDoc& doc, bool bUndo) override {
    // The command's library may be gone by now.
    const auto& commands = CRhinoCommandTable::Instance().Commands();
    // Only the pointer is compared with the registered commands. A command that has unregistered
    // itself is passed to the handler as null.
    const CRhinoCommand* cmd =
        std::find(commands.begin(), commands.end(), command) != commands.end() ? command : nullptr;
    // An exception stops here so that the remaining steps still run. Replay clears its `replaying`
    // flag only after its loop; if an exception got through, the flag would stay set and block
    // recording and further undo.
    try {
      handler->Undo(cmd, doc, bUndo, sn);
    } catch (const std::exception& e) {
      RhinoApp().Print(L"Undo failed: %hs\n", e.what());
    } catch (...) {
      RhinoApp().Print(L"Undo failed: unknown exception\n");
    }
  }
};

// The largest magnitude among the values and `largest` (NaN when one of them is not a number).
[[gnu::always_inline]] inline double LargestMagnitude(const std::vector<double>& values, double largest) {
  // The running maximum is passed in and returned, so several arrays can be chained as the faces
  // of a B-rep are. An empty array returns `largest` unchanged.
  const double* v = values.data();
  const size_t n = values.size();
  size_t i = 0;
  // NaN is tracked apart from the maximum, because every comparison with NaN is false and `a >
  // largest` would skip it silently. A NaN passed in from an earlier call is kept as well.
  bool numbers = largest == largest;
#if defined(__SSE2__)
  // Two values a step; the maximum of numbers does not depend on their order.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  __m128d most = _mm_setzero_pd(), nan = _mm_setzero_pd();
  for (; i + 2 <= n; i += 2) {
    // The mask clears the sign bit of both values, which is the absolute value.
    const __m128d a = _mm_and_pd(_mm_loadu_pd(v + i), magnitude);
    // A value compares unordered with itself only when it is NaN. The result is collected here
    // because _mm_max_pd returns its second operand when either is NaN, so the next step would
    // lose it.
    nan = _mm_or_pd(nan, _mm_cmpunord_pd(a, a));
    most = _mm_max_pd(most, a);
  }
  numbers &= _mm_movemask_pd(nan) == 0;
  // Joins the two lanes: the low one is read directly, the high one after unpackhi moves it down.
  const double pair = std::max(_mm_cvtsd_f64(most), _mm_cvtsd_f64(_mm_unpackhi_pd(most, most)));
  largest = pair > largest ? pair : largest;
#endif
  // After the paired loop at most one value is left: with 7 values the pairs cover 0 to 5 and this
  // loop takes index 6. Without SSE2 it handles the whole array.
  for (; i < n; ++i) {
    const double a = std::fabs(v[i]);
    numbers &= a == a;
    largest = a > largest ? a : largest;
  }
  return numbers ? largest : std::numeric_limits<double>::quiet_NaN();
}

// The result of an affine transform of storable non-rational geometry of
// these classes is storable when every moved coordinate stays finite: their
// validity is their structure, which a transform keeps, and finite
// coordinates. A moved coordinate is a sum bounded by its row's magnitudes
// times the largest coordinate magnitude, so a bound far below the largest
// number settles it before anything moves.
bool AffineMoveKeepsStorable(const ON_Geometry& geometry, const ON_Xform& xform) {
  // False means "not settled", not "invalid": the caller then runs the full validity check on the
  // moved copy. True lets it skip that check.
  const double(*m)[4] = xform.m_xform;
  // The last row must be exactly 0, 0, 0, 1. With any other row a point would have to be divided
  // by a fourth coordinate, and the bound below would not hold.
  if (m[3][0] != 0.0 || m[3][1] != 0.0 || m[3][2] != 0.0 || m[3][3] != 1.0) return false;
  const ON_ClassId* id = geometry.ClassId();
  double r = 0.0;
  if (id == &ON_Brep::m_ON_Brep_class_rtti) {
    for (const ON_NurbsSurface& face : static_cast<const ON_Brep&>(geometry).m_F) {
      // One rational face is enough to give up, since the bound is made for plain coordinates
      // without weights.
      if (face.IsRational()) return false;
      r = LargestMagnitude(face.m_cv, r);
    }
  } else if (id == &ON_NurbsSurface::m_ON_NurbsSurface_class_rtti) {
    const auto& surface = static_cast<const ON_NurbsSurface&>(geometry);
    if (surface.IsRational()) return false;
    r = LargestMagnitude(surface.m_cv, r);
  } else if (id == &ON_NurbsCurve::m_ON_NurbsCurve_class_rtti) {
    const auto& curve = static_cast<const ON_NurbsCurve&>(geometry);
    if (curve.IsRational()) return false;
    r = LargestMagnitude(curve.m_cv, r);
  } else if (id == &ON_Point::m_ON_Point_class_rtti) {
    const ON_3dPoint& p = static_cast<const ON_Point&>(geometry).point;
    r = LargestMagnitude({p.x, p.y, p.z}, r);
  } else {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    // Example: a scale by 2 with a move of 10, on coordinates up to 5, gives (2 + 0 + 0) * 5 + 10
    // = 20 as the largest possible result in that row.
    const double bound = (std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2])) * r + std::fabs(m[i][3]);
    // Written as a negated `<=` so that a NaN bound, from a coordinate or from the matrix, also
    // fails; `bound > 1e300` would let it pass.
    if (!(bound <= 1e300)) return false;
  }
  return true;
}

// The exact geometry class whose spare a released version can be: one a
// transform's copy is assigned into (AssignSameClass), held by the object
// class CreateForGeometry makes for it, so a reused version is what a fresh
// one would be. Null for any other version, which is freed when released.
// Under AddressSanitizer no version is kept: a pointer the plug-in held past
// the idle pass must reach freed memory there and be reported, not land on
// another object's live version.
#if defined(__SANITIZE_ADDRESS__)
#define VORLANE_KEEP_SPARE_VERSIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature is nested because a preprocessor without that operator could not
// parse the call in a combined condition.
#define VORLANE_KEEP_SPARE_VERSIONS 0
#endif
#endif
#ifndef VORLANE_KEEP_SPARE_VERSIONS
#define VORLANE_KEEP_SPARE_VERSIONS 1
#endif

const ON_ClassId* SpareClassOf(const CRhinoObject& object) {
  if (!vorlane::host::KeepsSpareVersions()) return nullptr;
  const ON_Geometry* g = object.Geometry();
  if (!g) return nullptr;
  const ON_ClassId* id = g->ClassId();
  // typeid gives the exact dynamic type, so an object of a class derived from one of these is not
  // kept as a spare. Its extra state would otherwise come back inside an unrelated copy.
  const std::type_info& type = typeid(object);
  const bool spare = (id == &ON_Brep::m_ON_Brep_class_rtti && type == typeid(CRhinoBrepObject)) ||
                     (id == &ON_Mesh::m_ON_Mesh_class_rtti && type == typeid(CRhinoMeshObject)) ||
                     (id == &ON_Point::m_ON_Point_class_rtti && type == typeid(CRhinoPointObject)) ||
                     (id == &ON_NurbsCurve::m_ON_NurbsCurve_class_rtti && type == typeid(CRhinoCurveObject)) ||
                     (id == &ON_NurbsSurface::m_ON_NurbsSurface_class_rtti && type == typeid(CRhinoSurfaceObject));
  return spare ? id : nullptr;
}
}  // namespace

// ---- CRhinoDocImpl ----

CRhinoObjectSlot* CRhinoDocImpl::SlotOf(const CRhinoDoc& doc, const ON_UUID& id) {
  // The way to a slot goes through the current version, which SetSlotState keeps in the id table.
  // A deleted object still has its slot; an unknown id gives null.
  const CRhinoObject* current = CurrentOf(doc, id);
  return current ? current->m_slot : nullptr;
}

// Resolves by id, so a reference taken from an older version leads to the current one. Deleted
// objects stay in the id table, hence the test of the flag.
CRhinoObject* CRhinoDocImpl::Live(CRhinoDoc& doc, const CRhinoObjRef& ref) {
  CRhinoObject* current = CurrentOf(doc, ref.ObjectUuid());
  return (current && !current->m_deleted) ? current : nullptr;
}

// Events are raised only for a real change, and after the flag is set, so a watcher that asks the
// object sees the new state. Code that must move selection silently calls SetSelectedFlag instead.
void CRhinoDocImpl::SetSelected(CRhinoDoc& doc, CRhinoObject& object, bool bSelected) {
  if (object.m_selected == bSelected) return;
  SetSelectedFlag(doc, object, bSelected);
  if (bSelected)
    ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnSelectObject(doc, object); });
  else
    ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnDeselectObject(doc, object); });
}

// Puts a slot into the given state and raises the events for it. Edits and SlotStep both come
// through here. It records nothing itself: a caller that wants Undo records the change before the
// call.
void CRhinoDocImpl::SetSlotState(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* object, bool bDeleted) {
  CRhinoObject* cur = slot.current;
  if (!object) return;
  // The same version stays current, so only its deleted flag can change. If that is already right
  // there is no event and the document is not marked modified.
  if (cur == object) {
    if (cur->m_deleted == bDeleted) return;
    SetModified(doc);
    if (bDeleted) {
      // Deselecting comes before the flag is set, so watchers hear of the deselection while the
      // object is still live, and of the deletion after it.
      SetSelected(doc, *cur, false);
      cur->m_deleted = true;
      ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnDeleteObject(doc, *cur); });
    } else {
      cur->m_deleted = false;
      ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnUnDeleteObject(doc, *cur); });
    }
    return;
  }
  // Both values are read now, as the lines below overwrite the flags they come from.
  const bool curLive = cur && !cur->m_deleted;
  const bool wasSelected = curLive && cur->m_selected;
  if (cur) {
    SetSelectedFlag(doc, *cur, false);
    // The outgoing version is marked deleted even when it is replaced, not deleted by the user.
    // Code that still holds its pointer can tell that it is no longer in use.
    cur->m_deleted = true;
  }
  slot.current = object;
  // Found through the id table first: it names the current version too.
  if (CRhinoObject** entry = Of(doc).byId.Find(slot.id)) *entry = object;
  object->m_deleted = bDeleted;
  // Selection passes to the new version without a select or deselect event; for watchers a
  // replacement is one OnReplaceObject.
  SetSelectedFlag(doc, *object, wasSelected && !bDeleted);
  SetModified(doc);
  // The event follows from the two states: live to live is a replace, live to deleted is a delete
  // (after a deselect if it was selected), deleted to live is an undelete, and deleted to deleted
  // raises nothing.
  if (curLive && !bDeleted) {
    ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnReplaceObject(doc, *cur, *object); });
  } else if (curLive) {
    if (wasSelected) ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnDeselectObject(doc, *cur); });
    ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnDeleteObject(doc, *cur); });
  } else if (!bDeleted) {
    ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnUnDeleteObject(doc, *object); });
  }
  // Last, because the events above still pass `cur` to the watchers. The version leaves the slot
  // only if no undo step refers to it.
  PurgeIfUnused(doc, slot, cur);
}

void CRhinoDocImpl::SetAttributes(CRhinoDoc& doc, CRhinoObject& object, const ON_3dmObjectAttributes& attributes,
                                  bool bRaise) {
  // The old attributes are copied first, for their id and for the event, which hands watchers the
  // state before the change.
  const ON_3dmObjectAttributes old = object.m_attributes;
  object.m_attributes = attributes;
  // The id is the object's identity and the key of the id table, so it stays whatever the new
  // attributes say.
  object.m_attributes.m_uuid = old.m_uuid;
  SetModified(doc);
  // A hidden or locked object must not stay selected. This deselection raises its own event even
  // when `bRaise` is false.
  if (object.m_selected && (object.IsHidden() || object.IsLocked())) SetSelected(doc, object, false);
  if (bRaise) ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnModifyObjectAttributes(doc, object, old); });
}

void CRhinoDocImpl::PurgeIfUnused(CRhinoDoc& doc, CRhinoObject* object) {
  if (!object) return;
  CRhinoObjectSlot* slot = SlotOf(doc, object->Id());
  if (slot) PurgeIfUnused(doc, *slot, object);
}

// Takes a version out of its slot once nothing needs it: it must not be the current one, and no
// recorded step may count it. It is parked in the graveyard instead of freed, so pointers to it
// stay valid until FlushGraveyard runs.
void CRhinoDocImpl::PurgeIfUnused(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* object) {
  if (!object || slot.current == object) return;
  CRhinoDoc::Impl& d = Of(doc);
  if (!d.undoRefs.empty()) {
    const auto ref = d.undoRefs.find(object);
    if (ref != d.undoRefs.end() && ref->second > 0) return;
  }
  for (auto it = slot.versions.begin(); it != slot.versions.end(); ++it) {
    if (it->get() != object) continue;
    // From here on a lookup by this serial number finds nothing, although the version itself still
    // exists.
    d.bySn.Erase(object->m_runtime_sn);
    // Decided now, while the version is at hand: the idle pass then moves
    // pointers without reading the versions it keeps.
    d.graveyard.push_back({SpareClassOf(*object), std::move(*it)});
    slot.versions.erase(it);
    return;
  }
}

// Recording needs an open record, recording switched on, and no replay in progress. Without the
// last condition, undoing would record its own changes as new steps.
bool CRhinoDocImpl::Recording(const CRhinoDoc& doc) {
  const CRhinoDoc::Impl& d = Of(doc);
  return d.open && d.recordingEnabled && !d.replaying;
}

// When nothing is being recorded the step is simply destroyed, so callers may pass one without
// asking first. Each version it refers to is counted, which keeps PurgeIfUnused from releasing it.
void CRhinoDocImpl::Record(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoStep> step) {
  if (!Recording(doc)) return;
  CRhinoDoc::Impl& d = Of(doc);
  for (const CRhinoObject* o : step->Refs())
    if (o) ++d.undoRefs[o];
  d.open->steps.push_back(std::move(step));
}

void CRhinoDocImpl::DropRecord(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoRecord> record) {
  if (!record) return;
  CRhinoDoc::Impl& d = Of(doc);
  // Versions whose count reaches zero are only collected here and purged after the record is gone,
  // so no step is left pointing at a version that has been released.
  std::vector<const CRhinoObject*> released;
  for (const auto& step : record->steps)
    for (const CRhinoObject* o : step->Refs()) {
      if (!o) continue;
      const auto it = d.undoRefs.find(o);
      if (it == d.undoRefs.end()) continue;
      if (--it->second <= 0) {
        // The entry is erased at zero, so a version cannot be listed as released twice even if
        // several steps of the record name it.
        d.undoRefs.erase(it);
        released.push_back(o);
      }
    }
  record.reset();
  for (const CRhinoObject* o : released) PurgeIfUnused(doc, const_cast<CRhinoObject*>(o));
}

// Must run before SetSlotState. That call ends by purging the outgoing version, and only the count
// added here keeps the version in its slot for Undo.
void CRhinoDocImpl::RecordSlotChange(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject* beforeObject,
                                     bool beforeDeleted, CRhinoObject* afterObject, bool afterDeleted) {
  if (!Recording(doc)) return;
  Record(doc, std::make_unique<SlotStep>(&slot, beforeObject, beforeDeleted, afterObject, afterDeleted));
}

CRhinoObject* CRhinoDocImpl::Replace(CRhinoDoc& doc, CRhinoObject& old, ON_Geometry* geometry,
                                     const ON_3dmObjectAttributes* attributes) {
  CRhinoObjectSlot* slot = SlotOf(doc, old.Id());
  // Takes ownership of `geometry` in every case: it is deleted here when the replacement is
  // refused, and otherwise belongs to the new version.
  if (!slot || !geometry || !vorlane::host::IsStorableGeometry(*geometry)) {
    delete geometry;
    return nullptr;
  }
  return ReplaceChecked(doc, *slot, old, geometry, attributes);
}

// For callers that already know the slot and have checked the geometry. Without attributes, the
// new version inherits those of the old one.
CRhinoObject* CRhinoDocImpl::ReplaceChecked(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject& old, ON_Geometry* geometry,
                                            const ON_3dmObjectAttributes* attributes) {
  return ReplaceWith(doc, slot, old, CRhinoObject::CreateForGeometry(geometry, attributes ? *attributes : old.m_attributes));
}

// Makes `object` the current version of the slot and takes ownership of it. `old` must be live,
// since the recorded step states its deleted flag as false.
CRhinoObject* CRhinoDocImpl::ReplaceWith(CRhinoDoc& doc, CRhinoObjectSlot& slot, CRhinoObject& old, CRhinoObject* object) {
  if (object->m_geometry) vorlane::host::FitInstanceBox(doc, *object->m_geometry);
  // The new version takes over the object's id, so references by id keep finding it. Its runtime
  // serial number is its own.
  object->m_attributes.m_uuid = old.m_attributes.m_uuid;
  object->m_doc = &doc;
  object->m_slot = &slot;
  slot.versions.emplace_back(object);
  Of(doc).bySn.Set(object->m_runtime_sn, object);
  // The order matters: recorded first, so that the old version is counted when SetSlotState tries
  // to purge it.
  RecordSlotChange(doc, slot, &old, false, object, false);
  SetSlotState(doc, slot, object, false);
  // A new cage shape: the host deforms the control's captives to follow it.
  if (CRhinoMorphControl::Cast(object)) RhinoDeformCaptives(doc, *object);
  return object;
}

// Raises the event before the move for all objects together, moves a copy of each, then raises the
// closing event. An object that is skipped or cannot be moved leaves null at its place in
// `results`; the others go on. `results` must have room for `count` entries.
void CRhinoDocImpl::Transform(CRhinoDoc& doc, CRhinoObject* const* objects, size_t count, const ON_Xform& xform,
                              bool bDeleteOriginal, bool bAddNewObjectToDoc, CRhinoObject** results) {
  const vorlane::host::DocumentWorkMeter::Scope work;
  std::fill(results, results + count, nullptr);
  if (count == 0) return;
  const unsigned int eventSn = ++g_last_transform_event_sn;
  {
    CRhinoOnTransformObject::CParameters p;
    p.m_rhino_doc_sn = doc.RuntimeSerialNumber();
    p.m_objectCount = (int)count;
    p.m_objects = objects;
    p.m_xform = xform;
    p.m_bCopy = !bDeleteOriginal;
    // The same number goes into the closing event, which lets a watcher match the two.
    p.m_event_serial_number = eventSn;
    ForEachWatcherEx<CRhinoOnTransformObject>([&](CRhinoOnTransformObject& w) { w.Notify(p); });
  }
  for (size_t i = 0; i < count; ++i) {
    CRhinoObject* o = objects[i];
    // A watcher may have changed the object meanwhile.
    if (CurrentOf(doc, o->Id()) != o || o->m_deleted || !o->m_geometry) continue;
    CRhinoObjectSlot* slot = o->m_slot;
    // Decided on the original: the copy has its coordinates.
    const bool surelyStorable = AffineMoveKeepsStorable(*o->m_geometry, xform);
    // The transform works on a copy, so a failure halfway leaves the original as it was, and the
    // original remains available as the "before" version for Undo.
    std::unique_ptr<CRhinoObject> version = CopyObject(doc, *o);
    if (!version) continue;
    ON_Geometry& g = *version->m_geometry;
    // The validity check reads the whole geometry; it is skipped when the bound taken from the
    // original has already settled the answer.
    if (!g.Transform(xform) || (!surelyStorable && !vorlane::host::IsStorableGeometry(g))) continue;
    // The attributes' user data follows the object as its geometry's does.
    ON_3dmObjectAttributes& attributes = version->m_attributes;
    if (attributes.UserDataCount() > 0) attributes.TransformUserData(xform);
    if (bDeleteOriginal) {
      results[i] = ReplaceWith(doc, *slot, *o, version.release());
    } else {
      // A copy is a separate object and needs its own id; the one it was copied with still belongs
      // to the original.
      attributes.m_uuid = ON_CreateUuid();
      CRhinoObject* copy = version.release();
      // When the copy is not to be added it is returned without a document, and the caller owns
      // it. When it is added the document owns it, and one the document refuses is deleted here.
      if (bAddNewObjectToDoc && !doc.AddObject(copy)) {
        delete copy;
        copy = nullptr;
      }
      results[i] = copy;
    }
  }
  // This event is raised even if every object was skipped, so each event before a transform has
  // its counterpart. Only an empty list raises neither.
  CRhinoAfterTransformObject::CParameters after;
  after.m_rhino_doc_sn = doc.RuntimeSerialNumber();
  after.m_event_serial_number = eventSn;
  ForEachWatcherEx<CRhinoAfterTransformObject>([&](CRhinoAfterTransformObject& w) { w.Notify(after); });
}


namespace {
// Copy-assigns `source` into `target` when both are exactly of the class
// `id` names: assignment reuses the target's arrays where a copy
// constructor allocates new ones. Classes derived from T keep to copies.
template <class T>
bool AssignExact(const ON_ClassId* id, ON_Geometry& target, const ON_Geometry& source) {
  // The class ids are compared by address and must match on both sides; only then are the casts
  // valid.
  if (source.ClassId() != id || target.ClassId() != id) return false;
  static_cast<T&>(target) = static_cast<const T&>(source);
  return true;
}

bool AssignSameClass(ON_Geometry& target, const ON_Geometry& source) {
  // The tests stop at the first class that matches. False means that the target was not touched.
  return AssignExact<ON_Brep>(&ON_Brep::m_ON_Brep_class_rtti, target, source) ||
         AssignExact<ON_Mesh>(&ON_Mesh::m_ON_Mesh_class_rtti, target, source) ||
         AssignExact<ON_NurbsSurface>(&ON_NurbsSurface::m_ON_NurbsSurface_class_rtti, target, source) ||
         AssignExact<ON_NurbsCurve>(&ON_NurbsCurve::m_ON_NurbsCurve_class_rtti, target, source) ||
         AssignExact<ON_Point>(&ON_Point::m_ON_Point_class_rtti, target, source);
}
}  // namespace

// Frees the spares left from the previous pass, then sorts the newly released versions onto
// shelves by geometry class for CopyObject to reuse. A spare that is not used therefore lasts
// until the next pass at the latest.
void CRhinoDocImpl::FlushGraveyard(CRhinoDoc& doc) {
  const vorlane::host::DocumentWorkMeter::Scope work;
  CRhinoDoc::Impl& d = Of(doc);
  for (auto& [id, spares] : d.spareVersions) spares.clear();
  // The number kept grows with the document, so moving all its objects again can find a spare for
  // each, but it is bounded: with more releases than slots, the rest is freed, down to the fixed
  // minimum.
  const size_t cap = std::max(CRhinoDoc::Impl::kMinSpareVersions, d.slots.size());
  size_t kept = 0;
  std::vector<std::unique_ptr<CRhinoObject>>* shelf = nullptr;
  const ON_ClassId* shelfId = nullptr;
  for (CRhinoDoc::Impl::Released& released : d.graveyard) {
    if (!released.spareClass || kept == cap) continue;
    // Released versions often come in runs of one class, so the last shelf is remembered and
    // searched for again only when the class changes. The pointer is set after any new shelf is
    // added, as adding one may move the others.
    if (released.spareClass != shelfId) {
      shelfId = released.spareClass;
      auto it = std::find_if(d.spareVersions.begin(), d.spareVersions.end(),
                             [&](const auto& s) { return s.first == shelfId; });
      if (it == d.spareVersions.end()) it = d.spareVersions.emplace(d.spareVersions.end(), shelfId, std::vector<std::unique_ptr<CRhinoObject>>());
      shelf = &it->second;
    }
    shelf->push_back(std::move(released.object));
    ++kept;
  }
  // Entries moved to a shelf are empty by now; clearing the list frees the versions that were not
  // kept.
  d.graveyard.clear();
}

// After this call, pointers to replaced versions that no undo step holds are no longer valid.
void vorlane::host::ReleaseReplacedObjects(CRhinoDoc& doc) { CRhinoDocImpl::FlushGraveyard(doc); }

bool vorlane::host::KeepsSpareVersions() { return VORLANE_KEEP_SPARE_VERSIONS != 0; }

// Returns a copy that belongs to no document, built from a spare of the same geometry class when
// there is one, and from a fresh duplicate otherwise. Null means that the geometry could not be
// duplicated.
std::unique_ptr<CRhinoObject> CRhinoDocImpl::CopyObject(CRhinoDoc& doc, const CRhinoObject& source) {
  const ON_Geometry& geometry = *source.m_geometry;
  const ON_ClassId* id = geometry.ClassId();
  for (auto& [shelfId, spares] : Of(doc).spareVersions) {
    if (shelfId != id || spares.empty()) continue;
    std::unique_ptr<CRhinoObject> o = std::move(spares.back());
    spares.pop_back();
    // If the assignment does not apply, leaving the loop frees the spare and the ordinary
    // duplicate below is made.
    if (!AssignSameClass(*o->m_geometry, geometry)) break;
    // What the constructor would set; the rest of the old version goes.
    o->m_type = source.m_type;
    // A reused version needs a new serial number: the old one named another object's version, and
    // a caller may still hold it.
    o->m_runtime_sn = vorlane::host::detail::NextObjectSerialNumber();
    o->m_deleted = false;
    o->m_selected = false;
    // Without a document the copy counts as new; AddObject refuses an object that already has one.
    o->m_doc = nullptr;
    o->m_slot = nullptr;
    o->m_attributes = source.m_attributes;
    // Grips and cached meshes describe the shape the spare had before, so they must not survive
    // into the copy.
    o->m_grips.reset();
    o->m_render_mesh.reset();
    o->m_analysis_mesh.reset();
    return o;
  }
  ON_Geometry* copy = geometry.DuplicateGeometry();
  return std::unique_ptr<CRhinoObject>(copy ? CRhinoObject::CreateForGeometry(copy, source.m_attributes) : nullptr);
}

// Makes `record` the open one again. Null changes nothing, so a record that is open at that moment
// stays open.
void CRhinoDocImpl::RestoreOpenRecord(CRhinoDoc& doc, std::unique_ptr<CRhinoUndoRecord> record) {
  if (!record) return;
  CRhinoDoc::Impl& d = Of(doc);
  if (d.open) {
    // A record was opened meanwhile and never ended; the command's own record wins.
    DropRecord(doc, std::move(d.open));
  }
  d.open = std::move(record);
}

// Gives the tables their way back to the document. Without it, layer edits are neither recorded
// nor mark the document modified, and the group table refuses to add or delete.
void CRhinoDocImpl::SetDocForTables(CRhinoDoc& doc) {
  doc.m_layer_table.m_doc = &doc;
  doc.m_group_table.m_doc = &doc;
  doc.m_instance_definition_table.m_doc = &doc;
  doc.m_history_record_table.m_doc = &doc;
  doc.m_history_manager.m_doc = &doc;
}

bool vorlane::host::IsStorableGeometry(const ON_Geometry& geometry) {
  // Validity includes finiteness for every kind the document holds (points,
  // NURBS curves and surfaces, B-reps, meshes), and is what their readers check.
  return geometry.IsValid();
}

// ---- CRhinoDoc: life ----

CRhinoDoc::CRhinoDoc() : m_impl(std::make_unique<Impl>()), m_runtime_sn(++g_last_doc_sn), m_doc_id(ON_CreateUuid()) {
  CRhinoDocImpl::SetDocForTables(*this);
  ON_Layer layer;
  layer.m_name = L"Default";
  layer.m_id = ON_CreateUuid();
  // The default layer goes straight into the table instead of through AddLayer, so a new document
  // starts unmodified. Index 0 exists from here on.
  m_layer_table.m_layers.push_back(layer);
  // Must come before SetActiveDoc, which accepts only a document found in this list and would
  // otherwise set null.
  vorlane::host::detail::LiveDocs().push_back(this);
  if (!RhinoApp().ActiveDoc()) RhinoApp().SetActiveDoc(this);
}

CRhinoDoc::~CRhinoDoc() {
  // Watchers are told first, while the document is still complete and still counts as live.
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnCloseDocument(*this); });
  if (RhinoApp().ActiveDoc() == this) RhinoApp().SetActiveDoc(nullptr);
  auto& docs = vorlane::host::detail::LiveDocs();
  docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  // Custom undo handlers go first, while the objects they may refer to still exist.
  m_impl->open.reset();
  m_impl->undo.clear();
  m_impl->redo.clear();
}

// Lets callers keep a number instead of a pointer: once the document is closed, the lookup gives
// null.
CRhinoDoc* CRhinoDoc::FromRuntimeSerialNumber(unsigned int sn) {
  for (CRhinoDoc* doc : vorlane::host::detail::LiveDocs())
    if (doc->m_runtime_sn == sn) return doc;
  return nullptr;
}

void CRhinoDoc::Clear() {
  Impl& d = *m_impl;
  // The records go first because their steps hold plain pointers to slots and versions. The counts
  // are then cleared as a whole, since every version they protect goes too; no object events are
  // raised.
  d.open.reset();
  d.undo.clear();
  d.redo.clear();
  d.undoRefs.clear();
  d.byId.Clear();
  d.bySn.Clear();
  d.selected.clear();
  d.slots.clear();
  d.graveyard.clear();
  d.spareVersions.clear();
  d.captives.clear();
  // Layer 0 is kept, so the current index set below names a layer that exists.
  m_layer_table.m_layers.resize(1);
  m_layer_table.m_current = 0;
  m_group_table.m_groups.clear();
  m_instance_definition_table.m_definitions.clear();
  m_history_record_table.Clear();
  m_user_strings.clear();
  m_modified = false;
}

void CRhinoDoc::Redraw() { ++m_redraw_count; }

// ---- CRhinoDoc: objects ----

namespace {
// Attributes the caller gives are used as they are; AddObject replaces an id, layer or group that
// does not fit. Without any, the object goes on the current layer.
ON_3dmObjectAttributes AttributesFor(const CRhinoDoc& doc, const ON_3dmObjectAttributes* attributes) {
  if (attributes) return *attributes;
  ON_3dmObjectAttributes a;
  a.m_layer_index = doc.m_layer_table.CurrentLayerIndex();
  return a;
}

template <class T>
T* AddNew(CRhinoDoc& doc, T* object) {
  // AddObject takes ownership only when it succeeds, so a refused object is deleted here.
  if (doc.AddObject(object)) return object;
  delete object;
  return nullptr;
}
}  // namespace

CRhinoPointObject* CRhinoDoc::AddPointObject(const ON_3dPoint& point, const ON_3dmObjectAttributes* attributes) {
  return AddNew(*this, new CRhinoPointObject(new ON_Point(point), AttributesFor(*this, attributes)));
}

CRhinoCurveObject* CRhinoDoc::AddCurveObject(const ON_Curve& curve, const ON_3dmObjectAttributes* attributes) {
  // The document stores a duplicate, so the caller's curve stays its own. If duplication or the
  // cast fails, the duplicate is deleted; deleting null is harmless.
  ON_Object* dup = curve.DuplicateObject();
  ON_Curve* c = ON_Curve::Cast(dup);
  if (!c) {
    delete dup;
    return nullptr;
  }
  return AddNew(*this, new CRhinoCurveObject(c, AttributesFor(*this, attributes)));
}

CRhinoSurfaceObject* CRhinoDoc::AddSurfaceObject(const ON_Surface& surface, const ON_3dmObjectAttributes* attributes) {
  ON_Object* dup = surface.DuplicateObject();
  ON_Surface* s = ON_Surface::Cast(dup);
  if (!s) {
    delete dup;
    return nullptr;
  }
  return AddNew(*this, new CRhinoSurfaceObject(s, AttributesFor(*this, attributes)));
}

CRhinoBrepObject* CRhinoDoc::AddBrepObject(const ON_Brep& brep, const ON_3dmObjectAttributes* attributes) {
  ON_Object* dup = brep.DuplicateObject();
  ON_Brep* b = ON_Brep::Cast(dup);
  if (!b) {
    delete dup;
    return nullptr;
  }
  return AddNew(*this, new CRhinoBrepObject(b, AttributesFor(*this, attributes)));
}

CRhinoMeshObject* CRhinoDoc::AddMeshObject(const ON_Mesh& mesh, const ON_3dmObjectAttributes* attributes) {
  ON_Object* dup = mesh.DuplicateObject();
  ON_Mesh* m = ON_Mesh::Cast(dup);
  if (!m) {
    delete dup;
    return nullptr;
  }
  return AddNew(*this, new CRhinoMeshObject(m, AttributesFor(*this, attributes)));
}

CRhinoExtrusionObject* CRhinoDoc::AddExtrusionObject(const ON_Extrusion& extrusion,
                                                     const ON_3dmObjectAttributes* attributes) {
  return AddNew(*this, new CRhinoExtrusionObject(extrusion.Duplicate(), AttributesFor(*this, attributes)));
}

CRhinoInstanceObject* CRhinoDoc::AddInstanceObject(int idef_index, const ON_Xform& xform,
                                                   const ON_3dmObjectAttributes* attributes) {
  const CRhinoInstanceDefinition& definition = m_instance_definition_table[idef_index];
  // The definition must exist and not be deleted before a reference to its id is made.
  if (definition.Index() < 0 || definition.IsDeleted()) return nullptr;
  auto* reference = new ON_InstanceRef();
  reference->m_instance_definition_uuid = definition.Id();
  reference->m_xform = xform;
  reference->m_bbox = definition.BoundingBox();
  // The box is the definition's box moved by the same transform. If it cannot be transformed, an
  // empty box replaces it instead of one left in the wrong place.
  if (!reference->m_bbox.Transform(xform)) reference->m_bbox = ON_BoundingBox();
  return AddNew(*this, new CRhinoInstanceObject(reference, AttributesFor(*this, attributes)));
}

// On true the document owns the object; on false the caller still does. An object that already has
// a document is refused, because two slots would then own it.
bool CRhinoDoc::AddObject(CRhinoObject* object, bool, bool) {
  if (!object || object->m_doc || !object->m_geometry || !vorlane::host::IsStorableGeometry(*object->m_geometry))
    return false;
  // An instance must name a definition of this document.
  if (const ON_InstanceRef* reference = ON_InstanceRef::Cast(object->m_geometry.get()))
    if (m_instance_definition_table.FindInstanceDefinition(reference->m_instance_definition_uuid) < 0) return false;
  vorlane::host::FitInstanceBox(*this, *object->m_geometry);
  Impl& d = *m_impl;
  ON_3dmObjectAttributes& a = object->m_attributes;
  // A given id is kept if it is free. Deleted objects stay in the id table, so the id of one
  // counts as taken and the new object gets a fresh one; Undo can then still revive the old.
  if (ON_UuidIsNil(a.m_uuid) || d.byId.Contains(a.m_uuid)) a.m_uuid = ON_CreateUuid();
  if (!IsValidLayerIndex(*this, a.m_layer_index)) a.m_layer_index = m_layer_table.CurrentLayerIndex();
  // As with the layer: an object joins no group the document does not have.
  if (!NamesOnlyLiveGroups(*this, a)) {
    // Works on a copy of the list, as RemoveFromGroup changes the original during the loop.
    const std::vector<int> groups = a.Groups();
    for (int g : groups)
      if (!IsLiveGroupIndex(*this, g)) a.RemoveFromGroup(g);
  }
  object->m_doc = this;
  object->m_deleted = false;
  object->m_selected = false;
  auto slot = std::make_unique<CRhinoObjectSlot>();
  slot->id = a.m_uuid;
  slot->current = object;
  slot->versions.emplace_back(object);
  // Order numbers rise by one from the last slot, so they follow the order of adding.
  // SelectedObjects sorts by them.
  slot->order = d.slots.empty() ? 0 : d.slots.back()->order + 1;
  // The reference is taken before the pointer moves into the list. The slot itself stays at its
  // address when the list grows, which steps and objects rely on.
  CRhinoObjectSlot& s = *slot;
  d.byId[s.id] = object;
  object->m_slot = &s;
  d.bySn.Set(object->m_runtime_sn, object);
  d.slots.push_back(std::move(slot));
  // The state before is the same object marked as deleted, so undoing the add hides it and keeps
  // the version for Redo.
  CRhinoDocImpl::RecordSlotChange(*this, s, object, true, object, false);
  m_modified = true;
  ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnAddObject(*this, *object); });
  return true;
}

// Deleted objects are found as well; the caller has to check for that.
const CRhinoObject* CRhinoDoc::LookupObject(const ON_UUID& id) const { return CRhinoDocImpl::CurrentOf(*this, id); }

// A serial names a version, not an object. A replaced version is still found here while an undo
// step keeps it.
const CRhinoObject* CRhinoDoc::LookupObjectByRuntimeSerialNumber(unsigned int sn) const {
  return m_impl->bySn.Find(sn);
}

std::vector<const CRhinoObject*> CRhinoDoc::Objects(bool bIncludeDeleted) const {
  std::vector<const CRhinoObject*> out;
  out.reserve(m_impl->slots.size());
  for (const auto& slot : m_impl->slots)
    if (slot->current && (bIncludeDeleted || !slot->current->m_deleted)) out.push_back(slot->current);
  return out;
}

int CRhinoDoc::ObjectCount(bool bIncludeDeleted) const {
  int count = 0;
  for (const auto& slot : m_impl->slots)
    if (slot->current && (bIncludeDeleted || !slot->current->m_deleted)) ++count;
  return count;
}

bool CRhinoDoc::DeleteObject(const CRhinoObjRef& ref, bool, bool bIgnoreModes) {
  CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  // Locked and hidden objects are protected unless the caller asks to ignore the modes.
  if (!o || (!bIgnoreModes && (o->IsLocked() || o->IsHidden()))) return false;
  CRhinoObjectSlot& slot = *CRhinoDocImpl::SlotOf(*this, o->Id());
  CRhinoDocImpl::RecordSlotChange(*this, slot, o, false, o, true);
  CRhinoDocImpl::SetSlotState(*this, slot, o, true);
  return true;
}

bool CRhinoDoc::UndeleteObject(const CRhinoObject* object) {
  if (!object || object->m_doc != this || !object->m_deleted) return false;
  CRhinoObjectSlot* slot = CRhinoDocImpl::SlotOf(*this, object->Id());
  // Only the slot's current version can be revived. Replaced versions are marked deleted too, but
  // bringing one back is the business of Undo.
  if (!slot || slot->current != object) return false;
  CRhinoObject* o = slot->current;
  CRhinoDocImpl::RecordSlotChange(*this, *slot, o, true, o, false);
  CRhinoDocImpl::SetSlotState(*this, *slot, o, false);
  return true;
}

// Replaces the shape and keeps the object's id and attributes. A lock prevents it, but hiding does
// not, unlike in DeleteObject.
bool CRhinoDoc::ReplaceObject(const CRhinoObjRef& ref, const ON_Geometry& geometry, bool bIgnoreModes) {
  CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o || (!bIgnoreModes && o->IsLocked())) return false;
  ON_Geometry* g = geometry.DuplicateGeometry();
  if (!g) return false;
  return CRhinoDocImpl::Replace(*this, *o, g) != nullptr;
}

bool CRhinoDoc::ReplaceObject(const CRhinoObjRef& ref, CRhinoObject* new_object, bool bIgnoreModes) {
  // The object is taken over even when the call fails. Only its geometry and attributes are used,
  // in a newly made version, so the caller's pointer is invalid after the call in every case.
  std::unique_ptr<CRhinoObject> owned(new_object);
  CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!owned || owned->m_doc || !owned->m_geometry || !o || (!bIgnoreModes && o->IsLocked())) return false;
  const ON_3dmObjectAttributes attributes = owned->m_attributes;
  return CRhinoDocImpl::Replace(*this, *o, owned->m_geometry.release(), &attributes) != nullptr;
}

// With bDeleteOriginal the result is a new version under the same id; otherwise it is a copy with
// its own id, which the caller owns if it was not added to the document.
CRhinoObject* CRhinoDoc::TransformObject(const CRhinoObjRef& ref, const ON_Xform& xform, bool bDeleteOriginal,
                                         bool bIgnoreModes, bool bAddNewObjectToDoc) {
  const vorlane::host::DocumentWorkMeter::Scope work;
  CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o || (!bIgnoreModes && (o->IsLocked() || o->IsHidden()))) return nullptr;
  CRhinoObject* result = nullptr;
  CRhinoDocImpl::Transform(*this, &o, 1, xform, bDeleteOriginal, bAddNewObjectToDoc, &result);
  return result;
}

int CRhinoDoc::TransformObjects(const std::vector<ON_UUID>& ids, const ON_Xform& xform, bool bDeleteOriginal) {
  const vorlane::host::DocumentWorkMeter::Scope work;
  std::vector<CRhinoObject*> objects;
  for (const ON_UUID& id : ids) {
    CRhinoObject* o = CRhinoDocImpl::Live(*this, CRhinoObjRef(id));
    if (!o || o->IsLocked() || o->IsHidden()) continue;
    // An id given twice counts once, so its object is not copied twice. With the ids a, a, b and b
    // locked, one object is transformed and the result is 1.
    if (std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
  }
  int count = 0;
  std::vector<CRhinoObject*> results(objects.size());
  CRhinoDocImpl::Transform(*this, objects.data(), objects.size(), xform, bDeleteOriginal, true, results.data());
  for (CRhinoObject* r : results)
    if (r) ++count;
  return count;
}

CRhinoObject* CRhinoDoc::MorphObject(const CRhinoObject* object, const ON_SpaceMorph& morph, bool bDeleteOriginal,
                                     bool bIgnoreModes) {
  const vorlane::host::DocumentWorkMeter::Scope work;
  CRhinoObject* o = object ? CRhinoDocImpl::Live(*this, CRhinoObjRef(object->Id())) : nullptr;
  // The caller must hold the current version; a pointer to a replaced one is refused, as its shape
  // is out of date.
  if (!o || o != object || !o->Geometry() || (!bIgnoreModes && (o->IsLocked() || o->IsHidden()))) return nullptr;
  std::unique_ptr<ON_Geometry> morphed(o->Geometry()->DuplicateGeometry());
  if (!morphed || !morphed->Morph(morph) || !morphed->IsValid()) return nullptr;
  ON_3dmObjectAttributes attributes = o->Attributes();
  // A nil id makes AddObject create a new one, so the morphed object is a separate object even
  // when the original goes.
  attributes.m_uuid = ON_nil_uuid;
  CRhinoObject* copy = CRhinoObject::CreateForGeometry(morphed.release(), AttributesFor(*this, &attributes));
  if (!copy) return nullptr;
  if (!AddObject(copy)) {
    delete copy;
    return nullptr;
  }
  // The original is deleted only after the new object is in the document, so a failure on the way
  // loses nothing.
  if (bDeleteOriginal) DeleteObject(CRhinoObjRef(o), true, bIgnoreModes);
  return copy;
}

// A deleted layer or group makes the call fail, while AddObject corrects such attributes. The id
// cannot be changed this way.
bool CRhinoDoc::ModifyObjectAttributes(const CRhinoObjRef& ref, const ON_3dmObjectAttributes& new_attributes, bool) {
  CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o || !IsValidLayerIndex(*this, new_attributes.m_layer_index) || !NamesOnlyLiveGroups(*this, new_attributes))
    return false;
  ON_3dmObjectAttributes after = new_attributes;
  after.m_uuid = o->Id();
  // The step copies the present attributes, so it is made before they change. Asking first saves
  // those copies when nothing is recorded.
  if (CRhinoDocImpl::Recording(*this))
    CRhinoDocImpl::Record(*this, std::make_unique<AttributeStep>(o->m_slot, o, o->m_attributes, after));
  CRhinoDocImpl::SetAttributes(*this, *o, after, true);
  return true;
}

bool CRhinoDoc::HideObject(const CRhinoObjRef& ref, bool) {
  const CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o) return false;
  // An object already in this mode reports success without an undo step or an event.
  if (o->Attributes().m_mode == ON::object_mode::hidden_object) return true;
  ON_3dmObjectAttributes a = o->Attributes();
  // The mode is a single value, so hiding a locked object replaces the lock: after ShowObject it
  // is normal, not locked again.
  a.m_mode = ON::object_mode::hidden_object;
  return ModifyObjectAttributes(ref, a);
}

bool CRhinoDoc::ShowObject(const CRhinoObjRef& ref, bool) {
  const CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o) return false;
  if (!o->IsHidden()) return true;
  ON_3dmObjectAttributes a = o->Attributes();
  // Both ways of being invisible are undone, the mode and the visible flag. An object hidden only
  // by the flag keeps its mode, such as locked.
  if (a.m_mode == ON::object_mode::hidden_object) a.m_mode = ON::object_mode::normal_object;
  a.m_visible = true;
  return ModifyObjectAttributes(ref, a);
}

bool CRhinoDoc::LockObject(const CRhinoObjRef& ref, bool) {
  const CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o) return false;
  if (o->Attributes().m_mode == ON::object_mode::locked_object) return true;
  ON_3dmObjectAttributes a = o->Attributes();
  a.m_mode = ON::object_mode::locked_object;
  return ModifyObjectAttributes(ref, a);
}

bool CRhinoDoc::UnlockObject(const CRhinoObjRef& ref, bool) {
  const CRhinoObject* o = CRhinoDocImpl::Live(*this, ref);
  if (!o) return false;
  if (!o->IsLocked()) return true;
  ON_3dmObjectAttributes a = o->Attributes();
  a.m_mode = ON::object_mode::normal_object;
  return ModifyObjectAttributes(ref, a);
}

// ---- CRhinoDoc: selection ----

int CRhinoDoc::UnselectAll(bool) {
  // The set is moved out first, so it is already empty when the watchers run. The explicit clear
  // is needed because a moved-from set is not guaranteed to be empty.
  const std::unordered_set<CRhinoObject*> selected = std::move(m_impl->selected);
  m_impl->selected.clear();
  int count = 0;
  for (CRhinoObject* o : selected) {
    o->m_selected = false;
    ++count;
  }
  // One event carries the count instead of one deselect event per object; with nothing selected
  // there is none.
  if (count > 0) ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnDeselectAllObjects(*this, count); });
  return count;
}

std::vector<const CRhinoObject*> CRhinoDoc::SelectedObjects() const {
  // The selected set has no useful order, so each object is paired with its slot's order and
  // sorted. Objects of order 4 and 1 come out as 1, 4, however they were selected.
  std::vector<std::pair<size_t, const CRhinoObject*>> ordered;
  ordered.reserve(m_impl->selected.size());
  for (const CRhinoObject* o : m_impl->selected) {
    const CRhinoObjectSlot* slot = CRhinoDocImpl::SlotOf(*this, o->Id());
    if (slot && slot->current == o && !o->m_deleted) ordered.emplace_back(slot->order, o);
  }
  std::sort(ordered.begin(), ordered.end());
  std::vector<const CRhinoObject*> out;
  out.reserve(ordered.size());
  for (const auto& entry : ordered) out.push_back(entry.second);
  return out;
}

// ---- CRhinoDoc: document user strings ----

bool CRhinoDoc::SetDocTextString(const wchar_t* key, const wchar_t* value) {
  if (!key || !*key) return false;
  auto step = std::make_unique<DocStringStep>();
  step->key = key;
  const auto it = m_user_strings.find(step->key);
  if (it != m_user_strings.end()) step->before = it->second;
  // A null or empty value leaves `after` unset, which removes the key.
  if (value && *value) step->after = std::wstring(value);
  // Setting the value that is already there succeeds without an undo step and without marking the
  // document modified.
  if (step->before == step->after) return true;
  step->Apply(*this, false);
  m_modified = true;
  CRhinoDocImpl::Record(*this, std::move(step));
  return true;
}

bool CRhinoDoc::GetDocTextString(const wchar_t* key, ON_wString& value) const {
  value.Empty();
  if (!key) return false;
  const auto it = m_user_strings.find(key);
  if (it == m_user_strings.end()) return false;
  value = it->second;
  return true;
}

std::vector<std::pair<ON_wString, ON_wString>> CRhinoDoc::GetDocTextStrings() const {
  std::vector<std::pair<ON_wString, ON_wString>> out;
  for (const auto& [k, v] : m_user_strings) out.emplace_back(k, v);
  return out;
}

// ---- CRhinoDoc: undo ----

unsigned int CRhinoDoc::BeginUndoRecordEx(const wchar_t* description) {
  Impl& d = *m_impl;
  // Returns 0 when a record is already open. A command run inside another thus adds its steps to
  // the outer record: the outer gets, say, 7, the inner gets 0, and ending 0 does nothing.
  if (d.open || d.replaying) return 0;
  d.open = std::make_unique<CRhinoUndoRecord>();
  d.open->sn = ++g_last_undo_sn;
  d.open->description = description ? description : L"";
  // RhinoRunCommand puts the command on the running stack before it opens the record, so this is
  // the command being recorded; outside a command it is null.
  d.open->command = RhinoApp().ActiveCommand();
  return d.open->sn;
}

bool CRhinoDoc::EndUndoRecord(unsigned int undo_record_sn) {
  Impl& d = *m_impl;
  if (undo_record_sn == 0 || !d.open || d.open->sn != undo_record_sn) return false;
  std::unique_ptr<CRhinoUndoRecord> record = std::move(d.open);
  // A record without steps leaves no trace, and the redo list survives, so a command that changes
  // nothing does not cost the user a Redo.
  if (record->steps.empty()) {
    CRhinoDocImpl::DropRecord(*this, std::move(record));
    return true;
  }
  // A new change starts from the present state, and the steps waiting for Redo no longer fit it.
  // Each is dropped through DropRecord, so the versions it held are released.
  while (!d.redo.empty()) {
    std::unique_ptr<CRhinoUndoRecord> r = std::move(d.redo.back());
    d.redo.pop_back();
    CRhinoDocImpl::DropRecord(*this, std::move(r));
  }
  d.undo.push_back(std::move(record));
  return true;
}

bool CRhinoDoc::UndoRecordingIsActive() const { return CRhinoDocImpl::Recording(*this); }

// Returns the earlier setting so that the caller can restore it. An open record stays open; steps
// are just not added meanwhile.
bool CRhinoDoc::EnableUndoRecording(bool bEnable) {
  const bool previous = m_impl->recordingEnabled;
  m_impl->recordingEnabled = bEnable;
  return previous;
}

bool CRhinoDoc::UndoRecordingEnabled() const { return m_impl->recordingEnabled; }

// The document takes ownership of the handler only when it returns true. On false, when nothing is
// recorded, the caller still has to delete it.
bool CRhinoDoc::AddCustomUndoEvent(CRhinoUndoEventHandler* handler) {
  if (!handler || !CRhinoDocImpl::Recording(*this)) return false;
  auto step = std::make_unique<CustomStep>();
  step->handler.reset(handler);
  step->command = m_impl->open->command;
  step->sn = m_impl->open->sn;
  CRhinoDocImpl::Record(*this, std::move(step));
  return true;
}

unsigned int CRhinoDoc::CurrentUndoRecordSerialNumber() const { return m_impl->open ? m_impl->open->sn : 0; }

namespace {
// Moves the last record of `from` to `to`, applying its steps (backwards for undo).
bool Replay(CRhinoDoc& doc, std::vector<std::unique_ptr<CRhinoUndoRecord>>& from,
            std::vector<std::unique_ptr<CRhinoUndoRecord>>& to, bool bUndo) {
  CRhinoDoc::Impl& d = CRhinoDocImpl::Of(doc);
  if (d.replaying || from.empty()) return false;
  // The record moves from one list to the other as a whole, so its reference counts do not change
  // and its versions stay alive for the opposite direction.
  std::unique_ptr<CRhinoUndoRecord> record = std::move(from.back());
  from.pop_back();
  // While this is set, Recording is false, BeginUndoRecordEx returns 0, and a watcher that calls
  // Undo or Redo gets false.
  d.replaying = true;
  d.replayingUndo = bUndo;
  const size_t n = record->steps.size();
  // Undo applies the steps from last to first, as each assumes the state the previous one left:
  // three steps run 2, 1, 0 for Undo and 0, 1, 2 for Redo.
  for (size_t i = 0; i < n; ++i) record->steps[bUndo ? n - 1 - i : i]->Apply(doc, bUndo);
  d.replaying = false;
  d.replayingUndo = false;
  CRhinoDocImpl::SetModified(doc);
  to.push_back(std::move(record));
  return true;
}
}  // namespace

bool CRhinoDoc::Undo() {
  // Taken before the replay, since the steps may exchange object versions; the history manager
  // gets this earlier state once the replay is done.
  const auto built = m_history_manager.DescendantSerials();
  if (!Replay(*this, m_impl->undo, m_impl->redo, true)) return false;
  m_history_manager.MarkReplayedBuilt(built);
  return true;
}

bool CRhinoDoc::Redo() {
  const auto built = m_history_manager.DescendantSerials();
  if (!Replay(*this, m_impl->redo, m_impl->undo, false)) return false;
  m_history_manager.MarkReplayedBuilt(built);
  return true;
}

bool CRhinoDoc::UndoActive() const { return m_impl->replaying && m_impl->replayingUndo; }

bool CRhinoDoc::RedoActive() const { return m_impl->replaying && !m_impl->replayingUndo; }

int CRhinoDoc::UndoRecordCount() const { return (int)m_impl->undo.size(); }

ON_wString CRhinoDoc::NextUndoRecordDescription() const {
  return m_impl->undo.empty() ? ON_wString() : ON_wString(m_impl->undo.back()->description.c_str());
}

unsigned int CRhinoDoc::NextUndoRecordSerialNumber() const { return m_impl->undo.empty() ? 0 : m_impl->undo.back()->sn; }

unsigned int CRhinoDoc::NextRedoRecordSerialNumber() const { return m_impl->redo.empty() ? 0 : m_impl->redo.back()->sn; }

int CRhinoDoc::RedoRecordCount() const { return (int)m_impl->redo.size(); }

// The finished records of both lists go, and the versions only they held are released. An open
// record is not touched. Each record leaves its list before it is dropped.
void CRhinoDoc::ClearUndoRecords() {
  Impl& d = *m_impl;
  auto drop = [&](std::vector<std::unique_ptr<CRhinoUndoRecord>>& records) {
    while (!records.empty()) {
      std::unique_ptr<CRhinoUndoRecord> r = std::move(records.back());
      records.pop_back();
      CRhinoDocImpl::DropRecord(*this, std::move(r));
    }
  };
  drop(d.undo);
  drop(d.redo);
}

// ---- layers ----

const CRhinoLayer& CRhinoLayerTable::operator[](int index) const {
  // An index out of range gives an empty layer that lives as long as the process, so callers can
  // hold the reference and need not test for null.
  static const ON_Layer none;
  return (index >= 0 && index < (int)m_layers.size()) ? m_layers[(size_t)index] : none;
}

bool ON_Layer::SetUserString(const wchar_t* key, const wchar_t* value) {
  if (!key || !*key) return false;
  // An empty value removes the key, as for document strings. Removing a key that is not there also
  // counts as success.
  if (!value || !*value)
    m_user_strings.erase(key);
  else
    m_user_strings[key] = value;
  return true;
}

bool ON_Layer::GetUserString(const wchar_t* key, ON_wString& value) const {
  value = ON_wString();
  if (!key) return false;
  const auto it = m_user_strings.find(key);
  if (it == m_user_strings.end()) return false;
  value = it->second.c_str();
  return true;
}

std::vector<std::pair<ON_wString, ON_wString>> ON_Layer::GetUserStrings() const {
  std::vector<std::pair<ON_wString, ON_wString>> out;
  for (const auto& [k, v] : m_user_strings) out.emplace_back(k.c_str(), v.c_str());
  return out;
}

// Deleted layers are found too, as their entries stay in the table. A nil id never matches.
int CRhinoLayerTable::FindLayerFromId(const ON_UUID& id, int not_found_return_value) const {
  if (ON_UuidIsNil(id)) return not_found_return_value;
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (ON_UuidCompare(m_layers[i].m_id, id) == 0) return (int)i;
  return not_found_return_value;
}

namespace {

// Names are compared without regard to case by storing and looking up this lowered form.
std::wstring LayerNameKey(const ON_wString& name) {
  ON_wString lower = name;
  lower.MakeLower();
  return std::wstring(lower.Array() ? lower.Array() : L"");
}

}  // namespace

// Finds a live layer by parent and name; a nil parent means the top level. The index is built on
// first use. Since emplace keeps an existing entry, the lowest layer index wins if two share a
// key.
int CRhinoLayerTable::FindChild(const ON_UUID& parent_id, const ON_wString& name) const {
  if (!m_child_index_valid) {
    m_child_index.clear();
    for (size_t i = 0; i < m_layers.size(); ++i)
      if (!m_layers[i].m_deleted) m_child_index.emplace(std::make_pair(m_layers[i].m_parent_layer_id, LayerNameKey(m_layers[i].m_name)), (int)i);
    m_child_index_valid = true;
  }
  const auto it = m_child_index.find(std::make_pair(parent_id, LayerNameKey(name)));
  return it == m_child_index.end() ? -1 : it->second;
}

// The key is computed from the layer as it stands now. An entry must therefore be removed before
// the layer's name, parent or deleted flag changes, and added after. If the index is not built yet
// there is nothing to update.
void CRhinoLayerTable::IndexChild(int index, bool add) const {
  if (!m_child_index_valid || index < 0 || index >= (int)m_layers.size() || m_layers[(size_t)index].m_deleted) return;
  const auto key = std::make_pair(m_layers[(size_t)index].m_parent_layer_id, LayerNameKey(m_layers[(size_t)index].m_name));
  if (add) {
    m_child_index.emplace(key, index);
  } else {
    const auto it = m_child_index.find(key);
    // The entry is erased only if it belongs to this layer; another one with the same key keeps
    // its own.
    if (it != m_child_index.end() && it->second == index) m_child_index.erase(it);
  }
}

// Pass the layer's own index when it is being modified, so that it may keep its name, or -1 for a
// new layer. A deleted layer occupies no name.
bool CRhinoLayerTable::SiblingNameTaken(const ON_Layer& layer, int except_index) const {
  if (layer.m_deleted) return false;
  const int named = FindChild(layer.m_parent_layer_id, layer.m_name);
  return named >= 0 && named != except_index;
}

int CRhinoLayerTable::FindLayerFromFullPathName(const wchar_t* full_path, int not_found_return_value) const {
  if (!full_path || !*full_path) return not_found_return_value;
  const std::wstring path(full_path);
  ON_UUID parent = ON_nil_uuid;
  int index = -1;
  for (size_t at = 0;;) {
    // For "A::B" the first round finds the separator at 1 and looks up "A" at the top level; the
    // next starts at 3 and looks up "B" below A. The last part has no separator, and its layer is
    // the answer.
    const size_t sep = path.find(L"::", at);
    const std::wstring name = path.substr(at, sep == std::wstring::npos ? std::wstring::npos : sep - at);
    index = FindChild(parent, ON_wString(name.c_str()));
    if (index < 0) return not_found_return_value;
    if (sep == std::wstring::npos) return index;
    parent = m_layers[(size_t)index].m_id;
    at = sep + 2;
  }
}

int CRhinoLayerTable::FindLayerFromName(const wchar_t* name, bool bIgnoreDeleted, int not_found_return_value) const {
  if (!name || !*name) return not_found_return_value;
  const int live = FindChild(ON_nil_uuid, ON_wString(name));
  // Only top-level layers are searched by plain name. A live one is preferred; the slower pass
  // below runs only when deleted layers are wanted and no live one matched.
  if (live >= 0 || bIgnoreDeleted) return live >= 0 ? live : not_found_return_value;
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (ON_UuidIsNil(m_layers[i].m_parent_layer_id) && m_layers[i].m_name.CompareNoCase(name) == 0) return (int)i;
  return not_found_return_value;
}

int CRhinoLayerTable::AddLayer(const ON_Layer& layer) {
  if (layer.m_name.IsEmpty() || SiblingNameTaken(layer, -1)) return -1;
  ON_Layer added = layer;
  // The id is filled in before the test below. A nil id with a nil parent would otherwise look
  // like a layer that is its own parent and be refused.
  if (ON_UuidIsNil(added.m_id)) added.m_id = ON_CreateUuid();
  if (ON_UuidCompare(added.m_id, added.m_parent_layer_id) == 0) return -1;
  m_layers.push_back(added);
  const int index = (int)m_layers.size() - 1;
  IndexChild(index, true);
  if (m_doc) {
    CRhinoDocImpl::SetModified(*m_doc);
    CRhinoDocImpl::Record(*m_doc, std::make_unique<LayerAddStep>(index, added));
  }
  return index;
}

bool CRhinoLayerTable::SetCurrentLayerIndex(int index) {
  if (index < 0 || index >= (int)m_layers.size()) return false;
  m_current = index;
  return true;
}

// Fails if the new name is empty or taken by a sibling, or if the layer would be its own parent. A
// nil id in the given layer means that the present one is kept.
bool CRhinoLayerTable::ModifyLayer(const ON_Layer& layer, int index) {
  if (index < 0 || index >= (int)m_layers.size() || layer.m_name.IsEmpty()) return false;
  ON_Layer after = layer;
  if (ON_UuidIsNil(after.m_id)) after.m_id = m_layers[(size_t)index].m_id;
  if (ON_UuidCompare(after.m_id, after.m_parent_layer_id) == 0 || SiblingNameTaken(after, index)) return false;
  const ON_Layer before = m_layers[(size_t)index];
  // Removed under the old name and parent, then added under the new ones; swapped, the old name
  // would stay taken.
  IndexChild(index, false);
  m_layers[(size_t)index] = after;
  IndexChild(index, true);
  if (m_doc) {
    CRhinoDocImpl::SetModified(*m_doc);
    CRhinoDocImpl::Record(*m_doc, std::make_unique<LayerModifyStep>(index, before, after));
  }
  return true;
}

// Refused for the current layer, for one with a live child, and for one that a live object is on.
// The entry stays in the table and is only marked, so the indexes stored in objects keep their
// meaning.
bool CRhinoLayerTable::DeleteLayer(int index, bool) {
  if (index < 0 || index >= (int)m_layers.size() || index == m_current || m_layers[(size_t)index].m_deleted) return false;
  const ON_UUID id = m_layers[(size_t)index].m_id;
  for (const ON_Layer& other : m_layers)
    if (!other.m_deleted && ON_UuidCompare(other.m_parent_layer_id, id) == 0) return false;
  if (m_doc) {
    for (const auto& slot : CRhinoDocImpl::Of(*m_doc).slots)
      if (slot->current && !slot->current->IsDeleted() && slot->current->Attributes().m_layer_index == index) return false;
  }
  const ON_Layer before = m_layers[(size_t)index];
  // Comes before the flag is set, because IndexChild ignores deleted layers and the name would
  // never become free.
  IndexChild(index, false);
  m_layers[(size_t)index].m_deleted = true;
  if (m_doc) {
    CRhinoDocImpl::SetModified(*m_doc);
    CRhinoDocImpl::Record(*m_doc, std::make_unique<LayerModifyStep>(index, before, m_layers[(size_t)index]));
  }
  return true;
}

// ---- groups ----

const CRhinoGroup& CRhinoGroupTable::operator[](int index) const {
  static const CRhinoGroup none;
  return (index >= 0 && index < (int)m_groups.size()) ? m_groups[(size_t)index] : none;
}

int CRhinoGroupTable::FindGroup(const wchar_t* name) const {
  if (!name) return -1;
  for (const CRhinoGroup& g : m_groups)
    if (!g.m_deleted && g.m_name.CompareNoCase(name) == 0) return g.m_index;
  return -1;
}

int CRhinoGroupTable::AddGroup(const wchar_t* name, const std::vector<ON_UUID>& object_ids) {
  CRhinoGroup group;
  group.m_name = name ? name : L"";
  const int index = AddGroup(group);
  if (index >= 0)
    for (const ON_UUID& id : object_ids) AddToGroup(index, m_doc->LookupObject(id));
  return index;
}

int CRhinoGroupTable::AddGroup(const CRhinoGroup& group) {
  if (!m_doc) return -1;
  CRhinoGroup g;
  g.m_name = group.m_name;
  g.m_deleted = group.m_deleted;
  if (!g.m_deleted && g.m_name.IsEmpty()) {
    // Takes the first free number, not the next one: with Group01 and Group03 live, the new group
    // is Group02. Deleted groups do not block a name.
    for (int k = 1;; ++k) {
      g.m_name.Format(L"Group%02d", k);
      if (FindGroup(g.m_name) < 0) break;
    }
  } else if (!g.m_deleted && FindGroup(g.m_name) >= 0) {
    return -1;
  }
  g.m_id = ON_CreateUuid();
  // The index is the position at the end of the table. GroupAddStep compares it with the table
  // size to know whether the group can be taken off or put back.
  g.m_index = (int)m_groups.size();
  m_groups.push_back(g);
  CRhinoDocImpl::SetModified(*m_doc);
  CRhinoDocImpl::Record(*m_doc, std::make_unique<GroupAddStep>(g));
  return g.m_index;
}

bool CRhinoGroupTable::AddToGroup(int group_index, const CRhinoObject* object) {
  if (!m_doc || !object || group_index < 0 || group_index >= (int)m_groups.size() ||
      m_groups[(size_t)group_index].m_deleted)
    return false;
  // The given pointer may be an older version, so the current one is looked up by id; a deleted
  // object cannot join.
  const CRhinoObject* o = CRhinoDocImpl::Live(*m_doc, CRhinoObjRef(object->Id()));
  if (!o) return false;
  if (o->Attributes().IsInGroup(group_index)) return true;
  ON_3dmObjectAttributes a = o->Attributes();
  a.AddToGroup(group_index);
  // Membership is stored in the object's attributes, so it goes through the ordinary attribute
  // change, with its undo step and event.
  return m_doc->ModifyObjectAttributes(CRhinoObjRef(o), a);
}

bool CRhinoGroupTable::DeleteGroup(int group_index) {
  if (!m_doc || group_index < 0 || group_index >= (int)m_groups.size() || m_groups[(size_t)group_index].m_deleted)
    return false;
  // The members are collected before any of them changes, and leave the group while it is still
  // live. The entry then stays in the table, marked as deleted, so other groups keep their
  // indexes.
  std::vector<const CRhinoObject*> members;
  GroupMembers(group_index, members);
  for (const CRhinoObject* o : members) {
    ON_3dmObjectAttributes a = o->Attributes();
    a.RemoveFromGroup(group_index);
    m_doc->ModifyObjectAttributes(CRhinoObjRef(o), a);
  }
  m_groups[(size_t)group_index].m_deleted = true;
  CRhinoDocImpl::SetModified(*m_doc);
  CRhinoDocImpl::Record(*m_doc, std::make_unique<GroupStateStep>(group_index, false, true));
  return true;
}

bool CRhinoGroupTable::ModifyGroup(const CRhinoGroup& group, int group_index, bool) {
  if (!m_doc || group_index < 0 || group_index >= (int)m_groups.size() || m_groups[(size_t)group_index].m_deleted)
    return false;
  if (group.m_name.IsEmpty()) return false;
  const int other = FindGroup(group.m_name);
  // Finding the group itself is allowed, so a name can be changed in case only, such as "walls" to
  // "Walls".
  if (other >= 0 && other != group_index) return false;
  CRhinoGroup& target = m_groups[(size_t)group_index];
  if (target.m_name == group.m_name) return true;
  // Recorded before the assignment, while the target still holds the old name. Only the name is
  // taken from `group`.
  CRhinoDocImpl::Record(*m_doc, std::make_unique<GroupNameStep>(group_index, target.m_name, group.m_name));
  target.m_name = group.m_name;
  CRhinoDocImpl::SetModified(*m_doc);
  return true;
}

// The table keeps no member lists: every call goes through the document's objects and asks their
// attributes. `members` is emptied first, so earlier content does not survive.
int CRhinoGroupTable::GroupMembers(int group_index, std::vector<const CRhinoObject*>& members) const {
  members.clear();
  if (!m_doc) return 0;
  for (const CRhinoObject* o : m_doc->Objects())
    if (o->Attributes().IsInGroup(group_index)) members.push_back(o);
  return (int)members.size();
}
