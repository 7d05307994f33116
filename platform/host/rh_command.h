#pragma once
// Commands. A command is a static object of the library that defines it; it
// registers itself when constructed and unregisters when destroyed, so the
// commands of a plug-in come and go with its library.
#include <vector>
#include "opennurbs.h"

class CRhinoDoc;
class CRhinoPlugIn;

class CRhinoCommandContext {
 public:
  enum COMMAND_STYLE { interactive_ui = 0, script_ui = 1, batch_ui = 2 };
  CRhinoCommandContext(CRhinoDoc& doc, COMMAND_STYLE style) : m_doc(doc), m_style(style) {}
  CRhinoDoc* Document() const { return &m_doc; }
  unsigned int DocumentRuntimeSerialNumber() const;
  bool IsInteractive() const { return m_style == interactive_ui; }
  CRhinoDoc& m_doc;
  COMMAND_STYLE m_style;
};

class CRhinoCommand {
 public:
  enum result { success = 0, cancel = 1, nothing = 2, failure = 3, unknown_command = 4, cancel_everything = 5, exit_rhino = 0x0FFFFFFF };

  // A transparent command may run while another command waits at a prompt.
  CRhinoCommand(bool bTransparent = false, bool bDoNotRepeat = false, const CRhinoPlugIn* pPlugIn = nullptr, bool bTestCommand = false);
  virtual ~CRhinoCommand();
  CRhinoCommand(const CRhinoCommand&) = delete;
  CRhinoCommand& operator=(const CRhinoCommand&) = delete;

  virtual ON_UUID CommandUUID() = 0;
  virtual const wchar_t* EnglishCommandName() = 0;
  virtual const wchar_t* LocalCommandName() { return EnglishCommandName(); }
  virtual result RunCommand(const CRhinoCommandContext& context) = 0;
  // Called by the history machinery; false: history is not supported.
  virtual bool ReplayHistory(const class CRhinoHistoryRecord&, class CRhinoObjectPairArray&) { return false; }

  bool IsTransparent() const { return m_transparent; }
  // Whether repeating the last command skips this one.
  bool DoNotRepeat() const { return m_do_not_repeat; }
  // The plug-in that owns the command (null for the host's own commands).
  const CRhinoPlugIn* PlugIn() const { return m_plugin; }
  // The library the command object lives in (filled at registration).
  const void* ModuleHandle() const { return m_module; }

 private:
  bool m_transparent;
  bool m_do_not_repeat;
  const CRhinoPlugIn* m_plugin;
  const void* m_module = nullptr;
};

// The registry of every live command object.
class CRhinoCommandTable {
 public:
  static CRhinoCommandTable& Instance();
  // Case-insensitive English name, without the "_" and "-" prefixes.
  CRhinoCommand* FindByEnglishName(const wchar_t* name) const;
  CRhinoCommand* FindByUuid(const ON_UUID& id) const;
  const std::vector<CRhinoCommand*>& Commands() const { return m_commands; }
  void Add(CRhinoCommand* command);
  void Remove(CRhinoCommand* command);

 private:
  std::vector<CRhinoCommand*> m_commands;
};

// Runs one command by name in a document as the host does: undo record,
// begin/end command events, nesting. Used by RunScript and the host.
CRhinoCommand::result RhinoRunCommand(CRhinoCommand& command, CRhinoDoc& doc, CRhinoCommandContext::COMMAND_STYLE style);
