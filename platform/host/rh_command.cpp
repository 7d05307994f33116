// Commands: the registry and the runner that wraps every command the host runs.
#include "rh_command.h"

#include <dlfcn.h>
#include <exception>
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_internal.h"

unsigned int CRhinoCommandContext::DocumentRuntimeSerialNumber() const { return m_doc.RuntimeSerialNumber(); }

// ---- CRhinoCommand ----

CRhinoCommand::CRhinoCommand(bool bTransparent, bool bDoNotRepeat, const CRhinoPlugIn* pPlugIn, bool)
    : m_transparent(bTransparent), m_do_not_repeat(bDoNotRepeat), m_plugin(pPlugIn) {
  Dl_info info{};
  if (dladdr(static_cast<const void*>(this), &info) != 0) m_module = info.dli_fbase;
  CRhinoCommandTable::Instance().Add(this);
}

CRhinoCommand::~CRhinoCommand() { CRhinoCommandTable::Instance().Remove(this); }

// ---- CRhinoCommandTable ----

CRhinoCommandTable& CRhinoCommandTable::Instance() {
  // Never destroyed: command objects of libraries unloaded at exit still remove themselves.
  static CRhinoCommandTable* table = new CRhinoCommandTable();
  return *table;
}

CRhinoCommand* CRhinoCommandTable::FindByEnglishName(const wchar_t* name) const {
  if (!name) return nullptr;
  const std::wstring wanted = vorlane::host::detail::StripCommandPrefixes(name);
  if (wanted.empty()) return nullptr;
  for (CRhinoCommand* c : m_commands) {
    const wchar_t* english = c->EnglishCommandName();
    if (english && vorlane::host::detail::EqualNoCase(english, wanted)) return c;
  }
  return nullptr;
}

CRhinoCommand* CRhinoCommandTable::FindByUuid(const ON_UUID& id) const {
  for (CRhinoCommand* c : m_commands)
    if (c->CommandUUID() == id) return c;
  return nullptr;
}

void CRhinoCommandTable::Add(CRhinoCommand* command) {
  if (command && std::find(m_commands.begin(), m_commands.end(), command) == m_commands.end())
    m_commands.push_back(command);
}

void CRhinoCommandTable::Remove(CRhinoCommand* command) {
  m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
}

// ---- running ----

CRhinoCommand::result RhinoRunCommand(CRhinoCommand& command, CRhinoDoc& doc, CRhinoCommandContext::COMMAND_STYLE style) {
  CRhinoApp::State& state = RhinoApp().Internal();
  const CRhinoCommandContext context(doc, style);
  const wchar_t* name = command.EnglishCommandName();
  state.running.push_back({&command, &doc});
  const unsigned int undoSn = doc.BeginUndoRecordEx(name);
  // Set to record the next command: this one, which clears it when it ends.
  const bool recordsThisCommand = !command.IsTransparent() && doc.HistoryManager().RecordNextCommand();

  vorlane::host::detail::ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnBeginCommand(command, context); });
  CRhinoCommand::result result = CRhinoCommand::failure;
  try {
    result = command.RunCommand(context);
  } catch (const std::exception& e) {
    RhinoApp().Print(L"Command %ls failed: %hs\n", name ? name : L"", e.what());
    result = CRhinoCommand::failure;
  } catch (...) {
    RhinoApp().Print(L"Command %ls failed: unknown exception\n", name ? name : L"");
    result = CRhinoCommand::failure;
  }
  vorlane::host::detail::ForEachWatcher([&](CRhinoEventWatcher& w) { w.OnEndCommand(command, context, result); });

  state.running.pop_back();
  // The command may have closed the document it ran in.
  if (vorlane::host::detail::IsLiveDoc(&doc)) {
    if (recordsThisCommand) doc.HistoryManager().SetRecordNextCommand(false);
    // What the command changed reaches the objects built from it, in its undo record.
    if (doc.HistoryManager().HistoryUpdateEnabled()) doc.HistoryManager().UpdateDescendants();
    doc.EndUndoRecord(undoSn);
  }
  state.lastResult = result;
  return result;
}
