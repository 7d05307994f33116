// YSDelete, the one working command of the old YS family, and the thirteen
// retired ones, which stay registered so that old scripts and toolbars get
// a line saying what to use instead rather than an unknown command.
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/ConstraintService.h"
#include "common/Localization.h"
#include "constraints/ConstraintQueries.h"
#include "constraints/KinematicConstraints.h"
#include "constraints_commands/ConstraintPairCommand.h"
#include "constraints_commands/YSDelete.h"
#include "on_uuid_index.h"
#include "common/PanelService.h"

// Deletes constraints in bulk and keeps retired command names answering. YSDelete asks for a mode,
// turns picked objects into a set of ids, and passes that set, or null for everything, to the
// removal function, which works on the document's constraint list. Only after something was
// removed does the command apply the remaining constraints, refresh the panel and redraw. The
// retired commands share one class driven by a table: each instance refers to a row that supplies
// its name, id and message.
int RemoveConstraintsOfPicks(CRhinoDoc& doc, const YSPickedIds* picked) {
  std::vector<KinematicConstraintInfo> listed;
  // The list is a local copy, so removing constraints inside the loop does not disturb the
  // iteration.
  KinematicConstraints::ListConstraints(doc, listed);
  int removed = 0;
  // Each entry once: a constraint whose driver and follower were both picked goes once.
  for (const KinematicConstraintInfo& entry : listed) {
    // A null set skips this test, so everything goes. With A picked, the entries A-B, C-A and C-D
    // lose the first two, and C-D stays.
    if (picked && !picked->count(entry.driverId) && !picked->count(entry.followerId)) continue;
    // Counts only removals that succeeded, so the result can be lower than the number of matching
    // entries.
    if (KinematicConstraints::RemoveConstraint(doc, entry.id)) ++removed;
  }
  if (removed > 0) doc.SetModifiedFlag(true);
  return removed;
}

namespace {

// An option is picked by typing its name, which cannot hold a blank: "By
// object" is offered as "ByObject" (each blank dropped, the next letter raised).
ON_wString OptionWord(const ON_wString& text) {
  ON_wString word;
  bool raise = false;
  for (int i = 0; i < text.Length(); ++i) {
    const wchar_t c = text[i];
    if (c == L' ' || c == L'\t') {
      raise = true;
      continue;
    }
    // Only a to z are raised, by their offset from L'a'; other characters, such as letters of
    // other scripts, are copied as they are. A run of blanks raises just the one letter after it.
    word += raise && c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    raise = false;
  }
  return word;
}

// Removes the constraints that name the picked objects (a proxy stands for
// its source), or all of them. Binding data lives in the document: a run
// that removed something marks it modified, so the removal is saved.
class CCommandYSDelete : public CRhinoCommand {
 public:
  ~CCommandYSDelete() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"8A6D7EEB-7F08-4A09-A2A1-58A68589EF79"); }
  const wchar_t* EnglishCommandName() override { return L"YSDelete"; }

  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc* doc = context.Document();
    if (!doc) return failure;
    bool all = false;
    {
      CRhinoGetOption go;
      go.SetCommandPrompt(Tr("cmd.ysdelete.prompt.mode", L"YSDelete Delete constraints").Array());
      // Lets Enter end the prompt without an option. all then stays false, which makes picking by
      // object the default.
      go.AcceptNothing(true);
      const ON_wString byObjectText = OptionWord(Tr("cmd.ysdelete.opt.by_object", L"By object"));
      const ON_wString allText = OptionWord(Tr("cmd.ysdelete.opt.all", L"All"));
      // The translated word serves as both the English and the local option name, so the name
      // typed follows the current language.
      go.AddCommandOption(CRhinoCommandOptionName(byObjectText.Array(), byObjectText.Array()));
      // Only this index is kept, since every answer other than cancel or All leads to picking
      // objects.
      const int allIndex = go.AddCommandOption(CRhinoCommandOptionName(allText.Array(), allText.Array()));
      const CRhinoGet::result answer = go.GetOption();
      if (answer == CRhinoGet::cancel) return cancel;
      all = answer == CRhinoGet::option && go.Option() && go.Option()->m_option_index == allIndex;
    }
    // Asked before the object prompt, so the user does not select anything in a document that has
    // no constraints.
    if (!KinematicConstraints::HasAnyConstraint(*doc)) return nothing;

    YSPickedIds picked;
    if (!all) {
      CRhinoGetObject go;
      go.SetCommandPrompt(
          Tr("cmd.ysdelete.prompt.select_objects", L"Select objects whose constraints should be deleted (multiple)")
              .Array());
      // The second argument makes preselected objects that do not qualify be ignored instead of
      // spoiling the selection.
      go.EnablePreSelect(true, true);
      go.EnablePostSelect(true);
      go.EnableSubObjectSelect(false);
      // At least one object and, with 0 as the maximum, no upper limit: picking goes on until
      // Enter.
      go.GetObjects(1, 0);
      if (go.CommandResult() != success) return go.CommandResult();
      for (int i = 0; i < go.ObjectCount(); ++i) {
        const CRhinoObject* object = go.Object(i).Object();
        if (!object || object->IsDeleted()) continue;
        const ON_UUID id = ResolveConstraintObjectId(*doc, *object);
        // A nil id is kept out of the set, as it would match an entry whose driver or follower is
        // nil. A proxy picked along with its source adds the same id, which the set holds once.
        if (!ON_UuidIsNil(id)) picked.insert(id);
      }
      if (picked.empty()) return nothing;
    }

    // Null and an empty set are opposites here: null removes everything, an empty set would remove
    // nothing.
    const int removed = RemoveConstraintsOfPicks(*doc, all ? nullptr : &picked);
    if (removed < 1) return nothing;
    RhinoApp().Print(TrFormat("cmd.ysdelete.removed_fmt", L"[YSDelete] Removed constraints: %d\n", removed));
    const AnimationManager* manager = GetTrackAnimationManager();
    // Solves what is left at the time the animation stands at, so the objects do not jump to
    // another pose; without a manager, time 0 is used.
    Constraints().Apply(*doc, manager ? manager->GetCurrentTime() : 0.0);
    Panels().RefreshConstraintsPanel();
    doc->Redraw();
    return success;
  }
};

// The retired commands: each prints its line and cancels, touching nothing.
struct RetiredCommandRow {
  const wchar_t* name;
  const wchar_t* uuid;
  const char* key;
  const wchar_t* line;
};

// Adjacent wide literals are joined by the compiler, so NAME must itself be an L"" literal.
// L"YSZT" gives a line that starts with "[YSZT] Disabled", and the row can point at it without any
// storage of its own.
#define YS_RETIRED_SERIES(NAME) \
  L"[" NAME L"] Disabled (to avoid legacy YS constraint pollution). Please use the JX series constraint commands.\n"
// For the rows with a direct replacement: L"YSCX1" with L"JXCX1" ends in "Please use JXCX1."
#define YS_RETIRED_SUCCESSOR(NAME, NEXT) \
  L"[" NAME L"] Disabled (to avoid legacy YS constraint pollution). Please use " NEXT L".\n"

const RetiredCommandRow kRetiredCommands[] = {
    {L"YSMD1", L"5A623E2D-A78B-4DC9-B8B8-B53EF857109D", "cmd.ysmd1.disabled", YS_RETIRED_SERIES(L"YSMD1")},
    {L"YSMD2", L"D3C3E0D4-1A0C-4F73-9C8F-1B2E0D3B8F42", "cmd.ysmd2.disabled", YS_RETIRED_SERIES(L"YSMD2")},
    {L"YSMD3", L"A1D0D0CF-4A07-4C1E-9B88-1CB1E52AF2A8", "cmd.ysmd3.disabled", YS_RETIRED_SERIES(L"YSMD3")},
    {L"YSMD4", L"2B3DF3D3-3B7C-4AA4-9C55-8E6C7E8E9C2D", "cmd.ysmd4.disabled", YS_RETIRED_SERIES(L"YSMD4")},
    {L"YSCX1", L"A3D6510F-3596-434D-A00F-4D74DF3F9FD8", "cmd.yscx1.disabled", YS_RETIRED_SUCCESSOR(L"YSCX1", L"JXCX1")},
    {L"YSCX1Flip", L"0D373A0A-8F0D-4B9C-90F6-74C3BB3F3F06", "cmd.yscx1flip.disabled", YS_RETIRED_SERIES(L"YSCX1Flip")},
    {L"YSHK1", L"A0CFB9A8-7B8D-4A0A-9D57-38E4D9F9C6D1", "cmd.yshk1.disabled", YS_RETIRED_SUCCESSOR(L"YSHK1", L"JXHK1")},
    {L"YSAT1", L"B0A14F8F-0D1C-4A2E-8B67-9C88CB6C6F5B", "cmd.ysat1.disabled", YS_RETIRED_SERIES(L"YSAT1")},
    {L"YSGD1", L"9B8C98C9-8E5C-4C8C-8E02-8BBFC266A8C1", "cmd.ysgd1.disabled", YS_RETIRED_SUCCESSOR(L"YSGD1", L"JXGD1")},
    {L"YSRJ1", L"6F8E4D2B-4A8C-4F49-9E8E-4A4D61A1C5A1", "cmd.ysrj1.disabled", YS_RETIRED_SERIES(L"YSRJ1")},
    {L"YSRJ1Flip", L"E7E1A4A0-2D7C-4E9A-9B8F-0A1C2B1D0E55", "cmd.ysrj1flip.disabled", YS_RETIRED_SERIES(L"YSRJ1Flip")},
    {L"YSPJ1", L"7EAA4A41-75E4-4D9E-A8CC-B3D96D1D9472", "cmd.yspj1.disabled", YS_RETIRED_SERIES(L"YSPJ1")},
    {L"YSZT", L"5B2FD17D-4A5F-495C-A97A-535D3F8F2C54", "cmd.yszt.disabled", YS_RETIRED_SERIES(L"YSZT")},
};

#undef YS_RETIRED_SERIES
#undef YS_RETIRED_SUCCESSOR

// One class for all rows; an instance differs from the others only through the row it refers to.
class CCommandYSRetired : public CRhinoCommand {
 public:
  explicit CCommandYSRetired(const RetiredCommandRow& row) : CRhinoCommand(false, false, nullptr, false), m_row(row) {}
  ~CCommandYSRetired() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(m_row.uuid); }
  const wchar_t* EnglishCommandName() override { return m_row.name; }
  // Returns cancel and not success, so a script or macro does not take the command for done.
  result RunCommand(const CRhinoCommandContext&) override {
    // Through "%s": a translated line is printed as it is, never as a format.
    RhinoApp().Print(L"%ls", Tr(m_row.key, m_row.line).Array());
    return cancel;
  }

 private:
  // A reference, not a copy, so the row must outlive the command. The rows of the static table do.
  const RetiredCommandRow& m_row;
};

CCommandYSDelete theYSDeleteCommand;
// A new table row needs an entry here too. The assertion below compares only the two counts, so an
// index written twice would compile and leave another row without its command.
CCommandYSRetired theRetiredYSCommands[] = {
    CCommandYSRetired(kRetiredCommands[0]),  CCommandYSRetired(kRetiredCommands[1]),
    CCommandYSRetired(kRetiredCommands[2]),  CCommandYSRetired(kRetiredCommands[3]),
    CCommandYSRetired(kRetiredCommands[4]),  CCommandYSRetired(kRetiredCommands[5]),
    CCommandYSRetired(kRetiredCommands[6]),  CCommandYSRetired(kRetiredCommands[7]),
    CCommandYSRetired(kRetiredCommands[8]),  CCommandYSRetired(kRetiredCommands[9]),
    CCommandYSRetired(kRetiredCommands[10]), CCommandYSRetired(kRetiredCommands[11]),
    CCommandYSRetired(kRetiredCommands[12]),
};
static_assert(sizeof(theRetiredYSCommands) / sizeof(theRetiredYSCommands[0]) ==
                  sizeof(kRetiredCommands) / sizeof(kRetiredCommands[0]),
              "one command per retired row");

}  // namespace
