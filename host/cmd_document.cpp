// Document and host commands: Undo, Redo, UndoRecords, Save, Open, Wait, List, DocText, AudioLog.
#include "builtin_commands.h"
#include "command_util.h"
#include "host_session.h"
#include "object_list.h"
#include "win_audio.h"

namespace vorlane::host {
namespace {

// ---- Undo / Redo ----
class CCommandUndo : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x31); }
  const wchar_t* EnglishCommandName() override { return L"Undo"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    if (!context.Document()->Undo()) {
      RhinoApp().Print(L"Nothing to undo.\n");
      return nothing;
    }
    return success;
  }
} theCommandUndo;

class CCommandRedo : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x32); }
  const wchar_t* EnglishCommandName() override { return L"Redo"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    if (!context.Document()->Redo()) {
      RhinoApp().Print(L"Nothing to redo.\n");
      return nothing;
    }
    return success;
  }
} theCommandRedo;

// ---- UndoRecords: how many steps Undo and Redo can give back ----
// Host-only, so a macro can count the records each command leaves. It
// changes nothing (its own record stays empty and is dropped) and is
// transparent: run between RecordHistory and the command it sets up, it
// does not take that command's history recording.
class CCommandUndoRecords : public CRhinoCommand {
 public:
  CCommandUndoRecords() : CRhinoCommand(true) {}
  ON_UUID CommandUUID() override { return HostCommandId(0x38); }
  const wchar_t* EnglishCommandName() override { return L"UndoRecords"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    const CRhinoDoc& doc = *context.Document();
    RhinoApp().Print(L"Undo records: %d to undo, %d to redo.\n", doc.UndoRecordCount(), doc.RedoRecordCount());
    return success;
  }
} theCommandUndoRecords;

// ---- Save path ----
class CCommandSave : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x33); }
  const wchar_t* EnglishCommandName() override { return L"Save"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString path;
    if (const result rc = AskString(L"File to save", path); rc != success) return rc;
    if (path.IsEmpty()) return CommandError(EnglishCommandName(), L"no file name.");
    std::wstring message;
    if (!HostSession::Instance().SaveDocument(*context.Document(), path.str(), message)) {
      RhinoApp().Print(L"Save failed: %ls.\n", message.c_str());
      return failure;
    }
    return success;
  }
} theCommandSave;

// ---- Open path: the file's document replaces the active one ----
class CCommandOpen : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x34); }
  const wchar_t* EnglishCommandName() override { return L"Open"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString path;
    if (const result rc = AskString(L"File to open", path); rc != success) return rc;
    if (path.IsEmpty()) return CommandError(EnglishCommandName(), L"no file name.");
    std::wstring message;
    if (!HostSession::Instance().OpenDocument(path.str(), message)) {
      RhinoApp().Print(L"Open failed: %ls.\n", message.c_str());
      return failure;
    }
    return success;
  }
} theCommandOpen;

// ---- Wait MS and WaitForWork MS: the host clock moves on ----
// One call may cover at most a day of host time (some seconds of real time),
// so that a mistyped number cannot keep the host busy for minutes.
constexpr int kMaxWaitMs = 24 * 60 * 60 * 1000;

// A command that takes a number of milliseconds and moves the clock by its `wait`.
class CWaitCommand : public CRhinoCommand {
 public:
  CWaitCommand(unsigned char id, const wchar_t* name, const wchar_t* prompt, void (*wait)(unsigned int))
      : m_id(id), m_name(name), m_prompt(prompt), m_wait(wait) {}
  ON_UUID CommandUUID() override { return HostCommandId(m_id); }
  const wchar_t* EnglishCommandName() override { return m_name; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoGetInteger gi;
    gi.SetCommandPrompt(m_prompt);
    gi.SetLowerLimit(0);
    gi.GetInteger();
    if (gi.Result() != CRhinoGet::number) return gi.CommandResult() == success ? cancel : gi.CommandResult();
    if (gi.Integer() < 0) return CommandError(m_name, L"the time must not be negative.");
    if (gi.Integer() > kMaxWaitMs) return CommandError(m_name, L"at most %d ms (24 hours) per call.", kMaxWaitMs);
    m_wait((unsigned int)gi.Integer());
    return success;
  }

 private:
  unsigned char m_id;
  const wchar_t* m_name;
  const wchar_t* m_prompt;
  void (*m_wait)(unsigned int);
};

// Advances the clock, running timers and idle passes.
CWaitCommand theCommandWait(0x35, L"Wait", L"Milliseconds to wait", &Wait);
// For a request whose reply takes a moment of unknown length: the number is
// the bound for a reply that never comes, and the wait ends with the pass
// that delivers the reply instead of stepping through the rest of the bound.
CWaitCommand theCommandWaitForWork(0x9D, L"WaitForWork", L"Milliseconds to wait at most", &WaitForWork);

// ---- AudioLog: what the audio device was asked since the last AudioLog ----
class CCommandAudioLog : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x37); }
  const wchar_t* EnglishCommandName() override { return L"AudioLog"; }
  result RunCommand(const CRhinoCommandContext&) override {
    const std::vector<vorlane::win::AudioDeviceEvent> events = vorlane::win::AudioDeviceEvents();
    vorlane::win::ClearAudioDeviceEvents();
    if (events.empty()) RhinoApp().Print(L"Audio: nothing.\n");
    for (const vorlane::win::AudioDeviceEvent& e : events)
      RhinoApp().Print(L"Audio: %ls\n", vorlane::win::DescribeAudioDeviceEvent(e).c_str());
    return success;
  }
} theCommandAudioLog;

// ---- Units NAME / Tolerance NUMBER: the model's unit system and absolute tolerance ----
// Only the document's settings change; the geometry keeps its coordinates.
class CCommandUnits : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x74); }
  const wchar_t* EnglishCommandName() override { return L"Units"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString name;
    if (const result rc = AskString(L"Model units", name); rc != success) return rc;
    ON::LengthUnitSystem units = ON::LengthUnitSystem::Meters;
    if (!ON::LengthUnitSystemFromName(name.Array(), units))
      return CommandError(EnglishCommandName(), L"unknown unit system \"%ls\".", name.Array());
    CRhinoDoc& doc = *context.Document();
    doc.SetModelUnitSystem(ON_UnitSystem(units));
    doc.SetModifiedFlag(true);
    RhinoApp().Print(L"Units: %ls.\n", ON::LengthUnitName(units));
    return success;
  }
} theCommandUnits;

class CCommandTolerance : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x75); }
  const wchar_t* EnglishCommandName() override { return L"Tolerance"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    double tolerance = 0.0;
    if (const result rc = AskNumber(L"Absolute tolerance", tolerance); rc != success) return rc;
    if (!(tolerance > 0.0) || !ON_IsValid(tolerance))
      return CommandError(EnglishCommandName(), L"the tolerance must be a number above 0.");
    CRhinoDoc& doc = *context.Document();
    doc.SetAbsoluteTolerance(tolerance);
    doc.SetModifiedFlag(true);
    RhinoApp().Print(L"Tolerance: %g.\n", doc.AbsoluteTolerance());
    return success;
  }
} theCommandTolerance;

// ---- List: one line per object in table order ----
class CCommandList : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x36); }
  const wchar_t* EnglishCommandName() override { return L"List"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoDoc& doc = *context.Document();
    for (const CRhinoObject* object : doc.Objects(false))
      RhinoApp().Print(L"%ls\n", FormatObjectLine(doc, *object).c_str());
    return success;
  }
} theCommandList;

// ---- DocText: the document's text strings, one line each in key order ----
class CCommandDocText : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x3A); }
  const wchar_t* EnglishCommandName() override { return L"DocText"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    const auto strings = context.Document()->GetDocTextStrings();
    if (strings.empty()) RhinoApp().Print(L"DocText: none.\n");
    for (const auto& [key, value] : strings)
      RhinoApp().Print(L"DocText: %ls %ls\n", ON_QuoteForOneLine(key.str()).c_str(),
                       ON_QuoteForOneLine(value.str()).c_str());
    return success;
  }
} theCommandDocText;

}  // namespace

int LinkDocumentCommands() { return 11; }

int RegisterBuiltinCommands() {
  return LinkSceneCommands() + LinkEditCommands() + LinkSelectCommands() + LinkDocumentCommands() +
         LinkPanelCommands() + LinkHistoryCommands() + LinkGripCommands() + LinkModeCommands();
}

}  // namespace vorlane::host
