// GDC scales one curve uniformly about its start point to a typed length
// (to prepare paths for GD1 and GD2); "Vorlane" opens the timeline.
#include <cmath>
#include <vector>

#include "keyframe_commands/PathCommandSupport.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "common/TimelinePanelService.h"

namespace {

// Lengths and factors at or below this count as zero; also the identity tolerance.
constexpr double kLowerLimit = 2.3283064365386963e-10;  // 2^-32

// Takes a curve from the selection or a prompt, measures it, asks for a length and scales the
// curve by wanted / length. Each check that fails returns before the document is changed, so the
// one edit is the transform near the end.
class CCommandGDC : public CRhinoCommand {
 public:
  ~CCommandGDC() override = default;
  // Rhino identifies a command by this id, so it must stay unique and unchanged.
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"4A9F3E2E-2F8D-4E20-BD5E-9E0B6D6C8B27"); }
  const wchar_t* EnglishCommandName() override { return L"GDC"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    std::vector<const CRhinoObject*> curves;
    CRhinoObjectIterator it(*doc, CRhinoObjectIterator::normal_or_locked_objects,
                            CRhinoObjectIterator::active_and_reference_objects);
    it.EnableSelectedFilter(true);
    for (const CRhinoObject* o = it.First(); o; o = it.Next())
      if (!o->IsDeleted() && o->IsSelected() && o->ObjectType() == ON::curve_object) curves.push_back(o);
    // Only a single preselected curve is taken without asking. With none, or with two or more, the
    // choice would be ambiguous and the user is prompted.
    const CRhinoObject* curveObject = curves.size() == 1 ? curves.front() : nullptr;
    if (!curveObject) {
      const result picked = vorlane::commands::PickPathCommandObject(
          *doc, Tr("prompt.gd1.select_curve", L"Select a curve"), true, curveObject);
      if (picked != success) return picked;
    }
    if (!curveObject || curveObject->IsDeleted() || ON_UuidIsNil(curveObject->Id())) return failure;
    // The id is kept because the transform at the end addresses the curve by id, after the prompt.
    const ON_UUID curveId = curveObject->Id();
    const auto* curve = dynamic_cast<const ON_Curve*>(curveObject->Geometry());
    if (!curve) return failure;

    double length = 0.0;
    // The length becomes a divisor below, so zero, near-zero and non-finite values are refused
    // here.
    if (!curve->GetLength(&length, 1e-8) || !std::isfinite(length) || length <= kLowerLimit) {
      RhinoApp().Print(L"%ls\n", Tr("err.gdc.length_invalid", L"[GDC] Invalid curve length.").Array());
      return failure;
    }
    CRhinoGetNumber gn;
    gn.SetCommandPrompt(Tr("prompt.gdc.input_length", L"Enter the target length"));
    gn.SetDefaultNumber(length);
    gn.AcceptNothing(true);
    gn.SetLowerLimit(kLowerLimit, false);
    const CRhinoGet::result answer = gn.GetNumber();
    // Any outcome other than a number, such as a cancel, ends the run with the getter's own result
    // and leaves the curve as it was.
    if (answer != CRhinoGet::number) return gn.CommandResult();
    const double wanted = gn.Number();
    // The prompt's limit is inclusive, so a number equal to kLowerLimit gets past it and is
    // refused here.
    if (!std::isfinite(wanted) || wanted <= kLowerLimit) {
      RhinoApp().Print(L"%ls\n",
                       Tr("err.gdc.length_refused", L"[GDC] The length must be a finite number above zero.").Array());
      return failure;
    }
    // A curve 10 long with 25 wanted gives 2.5. Two acceptable lengths can still give an unusable
    // factor: 1e300 / 1e-9 overflows to infinity, and 1e-9 / 10 falls below the limit.
    const double factor = wanted / length;
    if (!std::isfinite(factor) || factor <= kLowerLimit) {
      RhinoApp().Print(L"%ls\n",
                       Tr("err.gdc.length_refused", L"[GDC] The length must be a finite number above zero.").Array());
      return failure;
    }
    // The pivot is the point that stays fixed. If the start is invalid, the bounding box centre is
    // used, and failing that the world origin.
    ON_3dPoint pivot = curve->PointAtStart();
    if (!pivot.IsValid()) {
      const ON_BoundingBox box = curveObject->BoundingBox();
      if (box.IsValid()) pivot = box.Center();
    }
    if (!pivot.IsValid()) pivot = ON_3dPoint::Origin;
    const ON_Xform scale = ON_Xform::ScaleTransformation(pivot, factor);
    // Accepting the current length gives factor 1, an identity transform: the command succeeds
    // without replacing the object or printing a message.
    if (!scale.IsValid() || scale.IsIdentity(kLowerLimit)) return success;
    // The first flag deletes the original, so the scaled curve replaces it instead of being added
    // as a copy.
    if (!doc->TransformObject(CRhinoObjRef(curveId), scale, true, false)) {
      RhinoApp().Print(L"%ls\n", Tr("err.gdc.scale_failed", L"[GDC] Scale failed.").Array());
      return failure;
    }
    doc->Redraw();
    RhinoApp().Print(TrFormat("msg.gdc.scaled_fmt", L"[GDC] Curve scaled to length %.6g\n", wanted));
    return success;
  }
};
CCommandGDC theGDCCommand;

// Edits no object and needs no animation manager; without a document it fails before the panel is
// touched. The tab is opened before it is refreshed, and the views are redrawn last.
class CCommandVorlane : public CRhinoCommand {
 public:
  ~CCommandVorlane() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"D3A5F0E1-2C4B-4A0F-9F3B-0B6C8F6D3E02"); }
  const wchar_t* EnglishCommandName() override { return L"Vorlane"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    TimelinePanel().OpenTimelineTab();
    TimelinePanel().RefreshTimeline();
    doc->Redraw();
    return success;
  }
};
CCommandVorlane theVorlaneCommand;

}  // namespace

namespace vorlane::commands {
// Referencing it keeps this file's command objects in a program linked from the static library.
void LinkGDCCommandForTesting() {}
}  // namespace vorlane::commands
