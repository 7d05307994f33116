/*
 * Two commands toggle construction-history recording: each looks up the history manager of the
 * document it runs in, passes it to its switch function, and prints ON or OFF from the returned
 * state.
 */
#include "deform_commands/HistoryRecordingSwitches.h"

#include "rhinoSdk.h"

bool FlipHistoryRecording(CRhinoHistoryManager& history) {
  const bool on = !history.HistoryRecordingEnabled();
  // The result is the state asked for here; it is not read back from the manager.
  history.EnableHistoryRecording(on);
  return on;
}

bool SwitchHistoryRecordingAndNext(CRhinoHistoryManager& history) {
  // Either setting counts as on: with recording off but the next command armed, this call clears
  // both and returns false, and a second call turns recording on.
  if (history.HistoryRecordingEnabled() || history.RecordNextCommand()) {
    history.EnableHistoryRecording(false);
    history.SetRecordNextCommand(false);
    return false;
  }
  history.EnableHistoryRecording(true);
  return true;
}

namespace {

// Null when there is neither a context document nor an active one, so callers test the result
// before dereferencing it.
CRhinoHistoryManager* SwitchedHistoryManager(const CRhinoCommandContext& context) {
  CRhinoDoc* doc = context.Document();
  if (!doc) doc = RhinoApp().ActiveDoc();
  return doc ? RhinoHistoryManager(*doc) : nullptr;
}

class CCommandJLLS1 : public CRhinoCommand {
 public:
  ~CCommandJLLS1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"6D5C96C8-B1E8-4B6B-9C0A-94FA51F1F43C"); }
  const wchar_t* EnglishCommandName() override { return L"JLLS1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoHistoryManager* history = SwitchedHistoryManager(context);
    if (!history) return failure;
    // The switch itself happens while this argument is evaluated, so removing the print would
    // remove the toggle.
    RhinoApp().Print(L"[JLLS1] HistoryRecording: %ls\n", FlipHistoryRecording(*history) ? L"ON" : L"OFF");
    return success;
  }
};
// Constructing this static object registers the command with Rhino.
CCommandJLLS1 theJLLS1Command;

class CCommandJLJG1 : public CRhinoCommand {
 public:
  ~CCommandJLJG1() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"3F8C0C0B-1A52-4D2F-9F67-6E2FD0B5D9E0"); }
  const wchar_t* EnglishCommandName() override { return L"JLJG1"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    CRhinoHistoryManager* history = SwitchedHistoryManager(context);
    if (!history) return failure;
    RhinoApp().Print(L"[JLJG1] HistoryRecording: %ls\n", SwitchHistoryRecordingAndNext(*history) ? L"ON" : L"OFF");
    return success;
  }
};
CCommandJLJG1 theJLJG1Command;

}  // namespace
