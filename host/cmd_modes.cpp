// Object modes: Hide, Show, ShowSelected, Lock, Unlock, UnlockSelected; and New.
//
// As in the modelling host, Hide and Lock work on the selection or the
// objects picked; a hidden or locked object cannot be picked, so Show and
// Unlock take every hidden / locked object, and ShowSelected and
// UnlockSelected take the ids and @names that follow on their line among the
// hidden / locked objects. The objects shown or unlocked end up selected.
#include "builtin_commands.h"
#include "command_util.h"
#include "host_session.h"

namespace vorlane::host {
namespace {

enum class Mode { hidden, locked };

bool HasMode(const CRhinoObject& object, Mode mode) { return mode == Mode::hidden ? object.IsHidden() : object.IsLocked(); }

// Hide / Lock: the selected or picked objects.
class CCommandSetMode : public CRhinoCommand {
 public:
  explicit CCommandSetMode(Mode mode) : m_mode(mode) {}
  ON_UUID CommandUUID() override { return HostCommandId(m_mode == Mode::hidden ? 0x90 : 0x91); }
  const wchar_t* EnglishCommandName() override { return m_mode == Mode::hidden ? L"Hide" : L"Lock"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    std::vector<ON_UUID> ids;
    if (const result rc = AskObjects(m_mode == Mode::hidden ? L"Select objects to hide" : L"Select objects to lock", ids);
        rc != success)
      return rc;
    CRhinoDoc& doc = *context.Document();
    for (const ON_UUID& id : ids) {
      const bool ok = m_mode == Mode::hidden ? doc.HideObject(CRhinoObjRef(id)) : doc.LockObject(CRhinoObjRef(id));
      if (!ok) return CommandError(EnglishCommandName(), L"object %ls could not be changed.", ON_UuidToString(id).Array());
    }
    doc.Redraw();
    return success;
  }

 private:
  Mode m_mode;
};
CCommandSetMode theCommandHide(Mode::hidden);
CCommandSetMode theCommandLock(Mode::locked);

// Show / Unlock (every such object) and ShowSelected / UnlockSelected (the
// ids and @names on the command's line, each naming such an object).
class CCommandClearMode : public CRhinoCommand {
 public:
  CCommandClearMode(Mode mode, bool chosen) : m_mode(mode), m_chosen(chosen) {}
  ON_UUID CommandUUID() override {
    return HostCommandId((unsigned char)(0x92 + (m_mode == Mode::hidden ? 0 : 2) + (m_chosen ? 1 : 0)));
  }
  const wchar_t* EnglishCommandName() override {
    if (m_mode == Mode::hidden) return m_chosen ? L"ShowSelected" : L"Show";
    return m_chosen ? L"UnlockSelected" : L"Unlock";
  }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    std::vector<ON_UUID> ids;
    if (m_chosen) {
      if (const result rc = AskChosen(doc, ids); rc != success) return rc;
    } else {
      for (const CRhinoObject* object : doc.Objects(false))
        if (HasMode(*object, m_mode)) ids.push_back(object->Id());
      if (ids.empty()) {
        RhinoApp().Print(L"%ls: no object is %ls.\n", EnglishCommandName(), Adjective());
        return nothing;
      }
    }
    doc.UnselectAll();
    for (const ON_UUID& id : ids) {
      const bool ok = m_mode == Mode::hidden ? doc.ShowObject(CRhinoObjRef(id)) : doc.UnlockObject(CRhinoObjRef(id));
      if (!ok) return CommandError(EnglishCommandName(), L"object %ls could not be changed.", ON_UuidToString(id).Array());
    }
    SelectObjects(doc, ids);
    doc.Redraw();
    return success;
  }

 private:
  const wchar_t* Adjective() const { return m_mode == Mode::hidden ? L"hidden" : L"locked"; }

  // Every word is checked before any object changes: a wrong one changes nothing.
  result AskChosen(CRhinoDoc& doc, std::vector<ON_UUID>& ids) {
    auto isChoice = [](const std::wstring& word) {
      return (word.size() > 1 && word[0] == L'@') || ON_UuidIsNotNil(ON_UuidFromString(word.c_str()));
    };
    do {
      ON_wString word;
      if (const result rc = AskString(m_mode == Mode::hidden ? L"Hidden object to show (id or @name)"
                                                             : L"Locked object to unlock (id or @name)",
                                      word);
          rc != success)
        return rc;
      const size_t before = ids.size();
      if (word.Length() > 1 && word[0] == L'@') {
        const ON_wString name(word.Array() + 1);
        for (const CRhinoObject* object : doc.Objects(false))
          if (HasMode(*object, m_mode) && object->Attributes().m_name.CompareNoCase(name) == 0) ids.push_back(object->Id());
        if (ids.size() == before)
          return CommandError(EnglishCommandName(), L"no %ls object is named \"%ls\".", Adjective(), name.Array());
      } else {
        const ON_UUID id = ON_UuidFromString(word.Array());
        if (ON_UuidIsNil(id)) return CommandError(EnglishCommandName(), L"\"%ls\" is not an object id or @name.", word.Array());
        const CRhinoObject* object = doc.LookupObject(id);
        if (!object || object->IsDeleted() || !HasMode(*object, m_mode))
          return CommandError(EnglishCommandName(), L"no %ls object has the id %ls.", Adjective(), ON_UuidToString(id).Array());
        ids.push_back(id);
      }
    } while (isChoice(PeekWordOnLine()));
    return success;
  }

  Mode m_mode;
  bool m_chosen;
};
CCommandClearMode theCommandShow(Mode::hidden, false);
CCommandClearMode theCommandShowSelected(Mode::hidden, true);
CCommandClearMode theCommandUnlock(Mode::locked, false);
CCommandClearMode theCommandUnlockSelected(Mode::locked, true);

// ---- New: an empty document in place of the open one ----
// The plug-ins hear of it as of an opened file: the new document's event,
// then the old one closes once the command is over.
class CCommandNew : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x98); }
  const wchar_t* EnglishCommandName() override { return L"New"; }
  result RunCommand(const CRhinoCommandContext&) override {
    HostSession::Instance().NewDocument();
    return success;
  }
} theCommandNew;

}  // namespace

int LinkModeCommands() { return 7; }

}  // namespace vorlane::host
