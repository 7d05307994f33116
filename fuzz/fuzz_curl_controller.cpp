// libFuzzer target: the readers of a Curl controller's strings. The first
// byte picks one; the rest is the text (bytes widened one to one).
// Even: the text, cut at line feeds, gives the values of the controller's
// keys in a fixed order (a lone "~" leaves that key out); a record read as
// valid, written onto a controller and read again, is the same record.
// Odd: a GUID list; the ids it yields are non-nil and distinct, and
// formatted and parsed again they are the same list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "deform/CurlStorage.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "guid_list_promise.h"

namespace {

constexpr const wchar_t* kCurlKeys[] = {
    L"Tamsorin.Curl1.Origin",       L"Tamsorin.Curl1.Axis",     L"Tamsorin.Curl1.Tangent",  L"Tamsorin.Curl1.InnerRadius",
    L"Tamsorin.Curl1.OuterRadius",  L"Tamsorin.Curl1.Length",   L"Tamsorin.Curl1.StraightTail", L"Tamsorin.Curl1.Strength",
    L"Tamsorin.Curl1.Rolling",      L"Tamsorin.Curl1.DomainLength", L"Tamsorin.Curl1.Reverse", L"Tamsorin.Curl1.Enabled",
    L"Tamsorin.Curl1.Weight"};

ON_wString Widen(const std::uint8_t* data, std::size_t size) {
  ON_wString text;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] != 0) text += (wchar_t)data[i];
  return text;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Reading normalises again: a unit vector is unitized and a tangent made
// perpendicular once more, which moves them by rounding (more where the
// first projection cancelled most of the tangent), never visibly.
bool SameDirection(const ON_3dVector& a, const ON_3dVector& b) { return (a - b).Length() <= 1e-12; }

void Record(const std::uint8_t* data, std::size_t size) {
  ON_3dmObjectAttributes attributes;
  attributes.SetUserString(L"Tamsorin.Curl1Controller", L"1");
  std::size_t key = 0, start = 0;
  for (std::size_t i = 0; i <= size && key < std::size(kCurlKeys); ++i) {
    if (i < size && data[i] != '\n') continue;
    const ON_wString value = Widen(data + start, i - start);
    if (value != L"~") attributes.SetUserString(kCurlKeys[key], value.Array());
    ++key;
    start = i + 1;
  }
  CurlParams p;
  if (!ReadCurlParams(attributes, p)) return;
  if (!p.IsValid()) __builtin_trap();

  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  CRhinoObject* controller = doc.AddPointObject(ON_3dPoint(0, 0, 0), &attributes);
  if (!controller) __builtin_trap();
  const ON_UUID id = controller->Id();
  if (!WriteCurlParams(doc, id, p)) __builtin_trap();
  CurlParams back;
  if (!ReadCurlParams(doc.LookupObject(id)->Attributes(), back)) __builtin_trap();
  if (!(back.Origin == p.Origin) || !SameDirection(back.Axis, p.Axis) || !SameDirection(back.Tangent, p.Tangent)) __builtin_trap();
  if (!SameBits(back.InnerRadius, p.InnerRadius) || !SameBits(back.OuterRadius, p.OuterRadius) || !SameBits(back.Length, p.Length) ||
      !SameBits(back.Strength, p.Strength) || !SameBits(back.DomainLength, p.DomainLength))
    __builtin_trap();
  if (back.StraightTail != p.StraightTail || back.Rolling != p.Rolling || back.Reverse != p.Reverse) __builtin_trap();
  RhinoApp().SetActiveDoc(nullptr);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    Record(data + 1, size - 1);
  else
    CheckGuidListPromise(Widen(data + 1, size - 1));
  return 0;
}
