/*
 * Keeps a Curl controller's parameters and its links to targets as user strings on Rhino objects.
 * Reading runs from text through the value parsers into a local CurlParams and ends in
 * NormaliseCurlParams; writing edits a copy of the attributes, commits it in one call and then has
 * the controller point placed. A link has two halves: the target's stack names its controllers,
 * and the controller's target list names the objects it was bound to. The stack edits here change
 * the target's half only, while the lookups test both.
 */
#include "deform/CurlStorage.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "common/GuidList.h"
#include "deform/CurlFrame.h"
#include "rhinoSdk.h"

namespace {

constexpr wchar_t kCurlStackKey[] = L"Tamsorin.Curl1.ControlStack";
constexpr wchar_t kCurlTargetsKey[] = L"Tamsorin.Curl1.Targets";

bool GetNonEmptyString(const ON_3dmObjectAttributes& a, const wchar_t* key, ON_wString& text) {
  return a.GetUserString(key, text) && !text.IsEmpty();
}

// Parses into locals and assigns only on full success, so a missing, empty or unparsable key
// leaves the caller's x, y and z, which ReadCurlParams has preset to the CurlParams defaults.
void ReadTripleKey(const ON_3dmObjectAttributes& a, const wchar_t* key, double& x, double& y, double& z) {
  ON_wString text;
  double px = 0, py = 0, pz = 0;
  if (!GetNonEmptyString(a, key, text) || !ParseTripleText(text.Array(), px, py, pz)) return;
  x = px;
  y = py;
  z = pz;
}

// The fallback covers a missing key as well as undecided text. A key holding only blanks reads as
// true, even for Rolling and Reverse, whose fallback is false.
bool ReadBoolKey(const ON_3dmObjectAttributes& a, const wchar_t* key, bool fallback) {
  ON_wString text;
  return a.GetUserString(key, text) ? ParseBoolText(text.Array(), fallback) : fallback;
}

const CRhinoObject* LiveCurlObject(const CRhinoDoc& doc, const ON_UUID& id) {
  if (ON_UuidIsNil(id)) return nullptr;
  const CRhinoObject* object = doc.LookupObject(id);
  return object && !object->IsDeleted() ? object : nullptr;
}

// The target's stack, parsed; empty for none.
std::vector<ON_UUID> ReadControlStack(const ON_3dmObjectAttributes& a) {
  std::vector<ON_UUID> ids;
  ON_wString text;
  if (!a.GetUserString(kCurlStackKey, text)) return ids;
  text.TrimLeftAndRight();
  if (!text.IsEmpty()) ParseGuidList(text.Array(), ids);
  return ids;
}

bool StackEditIdsUsable(const ON_UUID& targetId, const ON_UUID& controllerId) {
  return !ON_UuidIsNil(targetId) && !ON_UuidIsNil(controllerId) && targetId != controllerId;
}

}  // namespace

// ---- value texts ----

bool ParseTripleText(const wchar_t* text, double& x, double& y, double& z) {
  if (!text || !*text) return false;
  // A format counts only when all three numbers convert. For "1;2;3" the first two stop at the
  // semicolon with one number, and the third gives 1, 2 and 3. Fresh a, b and c keep a partial
  // match from the caller.
  for (const wchar_t* format : {L"%lf %lf %lf", L"%lf,%lf,%lf", L"%lf;%lf;%lf"}) {
    double a = 0, b = 0, c = 0;
    if (std::swscanf(text, format, &a, &b, &c) == 3) {
      x = a;
      y = b;
      z = c;
      return true;
    }
  }
  return false;
}

ON_wString FormatTripleText(double x, double y, double z) {
  ON_wString text;
  text.Format(L"%.17g %.17g %.17g", x, y, z);
  return text;
}

bool ParseBoolText(const wchar_t* text, bool fallback) {
  if (!text || !*text) return fallback;
  ON_wString t(text);
  t.TrimLeftAndRight();
  if (t.IsEmpty() || t == L"1") return true;
  if (t == L"0") return false;
  // Only the first letter counts, so "yes" is true and "no" is false, while "10" is neither an
  // exact digit nor a letter and takes the fallback.
  switch (t[0]) {
    case L'y':
    case L'Y':
    case L't':
    case L'T': return true;
    case L'n':
    case L'N':
    case L'f':
    case L'F': return false;
    default: return fallback;
  }
}

// A failed read leaves 0, not the value the caller had. A missing InnerRadius thus replaces the
// default 1.0 with 0, which NormaliseCurlParams turns back into 1; a caller wanting another
// fallback must set it again after a false result.
bool ReadUserStringNumber(const ON_3dmObjectAttributes& a, const wchar_t* key, double& value) {
  value = 0.0;
  if (!key || !*key) return false;
  ON_wString text;
  if (!a.GetUserString(key, text)) return false;
  text.TrimLeftAndRight();
  double v = 0.0;
  if (text.IsEmpty() || std::swscanf(text.Array(), L"%lf", &v) != 1) return false;
  value = v;
  return std::isfinite(v);
}

void WriteUserStringNumber(ON_3dmObjectAttributes& a, const wchar_t* key, double value) {
  if (!key || !*key || !std::isfinite(value)) return;
  ON_wString text;
  text.Format(L"%.17g", value);
  a.SetUserString(key, text.Array());
}

void WriteUserStringBool(ON_3dmObjectAttributes& a, const wchar_t* key, bool value) {
  if (!key || !*key) return;
  a.SetUserString(key, value ? L"1" : L"0");
}

// ---- the record ----

bool IsCurlControllerAttributes(const ON_3dmObjectAttributes& attributes) {
  ON_wString value;
  if (!attributes.GetUserString(L"Tamsorin.Curl1Controller", value)) return false;
  value.TrimLeftAndRight();
  return value.IsEmpty() || value != L"0";
}

bool IsCurlController(const CRhinoObject* object) { return object && IsCurlControllerAttributes(object->Attributes()); }

bool ReadCurlParams(const ON_3dmObjectAttributes& a, CurlParams& params) {
  CurlParams p;
  ReadTripleKey(a, L"Tamsorin.Curl1.Origin", p.Origin.x, p.Origin.y, p.Origin.z);
  ReadTripleKey(a, L"Tamsorin.Curl1.Axis", p.Axis.x, p.Axis.y, p.Axis.z);
  ReadTripleKey(a, L"Tamsorin.Curl1.Tangent", p.Tangent.x, p.Tangent.y, p.Tangent.z);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.InnerRadius", p.InnerRadius);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.OuterRadius", p.OuterRadius);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.Length", p.Length);
  p.StraightTail = ReadBoolKey(a, L"Tamsorin.Curl1.StraightTail", true);
  // A Strength that is missing, unparsable or not finite leads to the old keys. Enabled "0" with
  // Weight 0.7 gives 0, Weight 0.7 alone gives 0.7, and neither key gives 1.
  if (!ReadUserStringNumber(a, L"Tamsorin.Curl1.Strength", p.Strength)) {
    // Controllers of earlier versions kept an on/off switch and a weight.
    const bool enabled = ReadBoolKey(a, L"Tamsorin.Curl1.Enabled", true);
    double weight = 1.0;
    // The failed read has just set weight to 0, which would switch the curl off, so 1.0 is put
    // back.
    if (!ReadUserStringNumber(a, L"Tamsorin.Curl1.Weight", weight)) weight = 1.0;
    p.Strength = enabled ? weight : 0.0;
  }
  if (!std::isfinite(p.Strength)) p.Strength = 1.0;
  p.Strength = std::clamp(p.Strength, 0.0, 1.0);
  p.Rolling = ReadBoolKey(a, L"Tamsorin.Curl1.Rolling", false);
  p.Reverse = ReadBoolKey(a, L"Tamsorin.Curl1.Reverse", false);
  ReadUserStringNumber(a, L"Tamsorin.Curl1.DomainLength", p.DomainLength);
  // Comes last because the fields depend on each other: the length is fitted to DomainLength and
  // Rolling, the tangent to the axis.
  const bool valid = NormaliseCurlParams(p);
  params = p;
  return valid;
}

bool ReadCurlParamsFromObject(const CRhinoObject* object, CurlParams& params) {
  if (!object) return false;
  CurlParams p;
  const bool valid = ReadCurlParams(object->Attributes(), p);
  // Filled before the validity test, so a false result for an existing object still leaves the
  // normalised record in params.
  params = p;
  if (!valid) return false;
  // A rolling controller whose point sits at the box centre, one domain
  // length back along the tangent, keeps that centre as its origin.
  if (p.Rolling && p.DomainLength > kCurlEpsilon) {
    const ON_BoundingBox box = object->BoundingBox();
    if (box.IsValid()) {
      const ON_3dPoint c = box.Center();
      // Tangent is a unit vector after normalisation, so this steps back one domain length. With
      // Origin (10,0,0), Tangent (1,0,0), DomainLength 10 and a box centre at (0.005,0,0), d is
      // 0.005, within the tolerance of 0.01, and Origin becomes the centre. For domains below 0.1
      // the floor of 0.0001 applies.
      const double d = c.DistanceTo(p.Origin - p.DomainLength * p.Tangent);
      if (std::isfinite(d) && d <= std::max(0.0001, 0.001 * p.DomainLength)) params.Origin = c;
    }
  }
  return true;
}

bool WriteCurlParams(CRhinoDoc& doc, const ON_UUID& controllerId, const CurlParams& p) {
  const CRhinoObject* object = LiveCurlObject(doc, controllerId);
  if (!object) return false;
  // Written as text, these would read back as a record the reader refuses
  // (an origin) or replaces (an axis or tangent): the controller would lose
  // its parameters at the next read.
  if (!p.Origin.IsValid() || !p.Axis.IsValid() || !p.Tangent.IsValid()) return false;
  ON_3dmObjectAttributes a = object->Attributes();
  a.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  a.SetUserString(L"Tamsorin.Curl1.Origin", FormatTripleText(p.Origin.x, p.Origin.y, p.Origin.z).Array());
  a.SetUserString(L"Tamsorin.Curl1.Axis", FormatTripleText(p.Axis.x, p.Axis.y, p.Axis.z).Array());
  a.SetUserString(L"Tamsorin.Curl1.Tangent", FormatTripleText(p.Tangent.x, p.Tangent.y, p.Tangent.z).Array());
  WriteUserStringNumber(a, L"Tamsorin.Curl1.InnerRadius", p.InnerRadius);
  WriteUserStringNumber(a, L"Tamsorin.Curl1.OuterRadius", p.OuterRadius);
  WriteUserStringNumber(a, L"Tamsorin.Curl1.Length", p.Length);
  WriteUserStringBool(a, L"Tamsorin.Curl1.StraightTail", p.StraightTail);
  // Tested before the clamp, which would turn infinity into 1 and overwrite the stored strength.
  if (std::isfinite(p.Strength)) WriteUserStringNumber(a, L"Tamsorin.Curl1.Strength", std::clamp(p.Strength, 0.0, 1.0));
  WriteUserStringBool(a, L"Tamsorin.Curl1.Rolling", p.Rolling);
  // std::max(0.0, NaN) yields 0, which would store "no domain", so NaN is stopped here; positive
  // infinity passes and is dropped by WriteUserStringNumber. A negative length is stored as 0.
  if (!std::isnan(p.DomainLength))
    WriteUserStringNumber(a, L"Tamsorin.Curl1.DomainLength", std::max(0.0, p.DomainLength));
  WriteUserStringBool(a, L"Tamsorin.Curl1.Reverse", p.Reverse);
  if (!doc.ModifyObjectAttributes(CRhinoObjRef(controllerId), a, true)) return false;
  PlaceCurlController(doc, controllerId, p);
  return true;
}

// ---- control stacks ----

bool AddToControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId) {
  if (!StackEditIdsUsable(targetId, controllerId)) return false;
  const CRhinoObject* target = LiveCurlObject(doc, targetId);
  if (!target) return false;
  ON_3dmObjectAttributes a = target->Attributes();
  std::vector<ON_UUID> ids = ReadControlStack(a);
  // A controller already listed keeps its place in the order. Its own target list is not touched:
  // if it has one that lacks this target, BoundCurlControllers leaves the entry out.
  if (std::find(ids.begin(), ids.end(), controllerId) == ids.end()) ids.push_back(controllerId);
  a.SetUserString(kCurlStackKey, FormatGuidList(ids, L';').Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(targetId), a, true);
}

bool RemoveFromControlStack(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& controllerId) {
  if (!StackEditIdsUsable(targetId, controllerId)) return false;
  const CRhinoObject* target = LiveCurlObject(doc, targetId);
  if (!target) return false;
  ON_3dmObjectAttributes a = target->Attributes();
  std::vector<ON_UUID> ids = ReadControlStack(a);
  // The other ids move forward in their order and the new end is returned: removing A from [A, B,
  // A] leaves B, with kept at the second slot. An unchanged end means nothing matched.
  const auto kept = std::remove(ids.begin(), ids.end(), controllerId);
  if (kept == ids.end()) return false;
  ids.erase(kept, ids.end());
  a.SetUserString(kCurlStackKey, FormatGuidList(ids, L';').Array());
  return doc.ModifyObjectAttributes(CRhinoObjRef(targetId), a, true);
}

bool CurlControllerRecordsTarget(const CRhinoObject& controller, const ON_UUID& targetId) {
  ON_wString text;
  // A missing key counts as bound, but a key that is present and lists nothing binds no object.
  if (!controller.Attributes().GetUserString(kCurlTargetsKey, text)) return true;
  std::vector<ON_UUID> ids;
  ParseGuidList(text.Array(), ids);
  return std::find(ids.begin(), ids.end(), targetId) != ids.end();
}

std::vector<ON_UUID> BoundCurlControllers(const CRhinoDoc& doc, const CRhinoObject& object) {
  std::vector<ON_UUID> bound;
  for (const ON_UUID& id : ReadControlStack(object.Attributes())) {
    // Repeats count once, at their first place: [A, B, A] gives [A, B]. An entry naming the object
    // itself is skipped.
    if (ON_UuidCompare(id, object.Id()) == 0 || std::find(bound.begin(), bound.end(), id) != bound.end()) continue;
    const CRhinoObject* controller = LiveCurlObject(doc, id);
    if (controller && IsCurlController(controller) && CurlControllerRecordsTarget(*controller, object.Id()))
      bound.push_back(id);
  }
  return bound;
}

void FindControlStackTargets(CRhinoDoc& doc, const ON_UUID& controllerId, std::vector<ON_UUID>& targets) {
  targets.clear();
  if (ON_UuidIsNil(controllerId)) return;
  // Null when the controller has been deleted. Its targets are then matched by their stacks alone,
  // so they can still be found after it is gone.
  const CRhinoObject* controller = LiveCurlObject(doc, controllerId);
  CRhinoObjectIterator it(doc, CRhinoObjectIterator::undeleted_objects,
                          CRhinoObjectIterator::active_and_reference_objects);
  for (const CRhinoObject* object = it.First(); object; object = it.Next()) {
    if (object->IsDeleted() || object->Id() == controllerId) continue;
    const std::vector<ON_UUID> ids = ReadControlStack(object->Attributes());
    if (std::find(ids.begin(), ids.end(), controllerId) != ids.end() &&
        (!controller || CurlControllerRecordsTarget(*controller, object->Id())))
      targets.push_back(object->Id());
  }
}
