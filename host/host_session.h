#pragma once
// The host's session: the documents it owns, the plug-ins it has loaded and
// what the built-in commands remember between commands (the objects the last
// command added). One per process, as the host application is.
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "doc_file.h"
#include "on_uuid.h"

class CRhinoDoc;
class CRhinoPlugIn;

namespace vorlane::host {

class HostSession {
 public:
  static HostSession& Instance();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // The active document; an empty one is made (and made active) when there is none.
  CRhinoDoc& ActiveDocument();
  // Makes doc the active document. The one it replaces gets closed (deleted,
  // which raises the close-document event) as soon as no command runs, since
  // the command that opened a file may still be running in it.
  void ReplaceActiveDocument(std::unique_ptr<CRhinoDoc> doc);
  // Deletes replaced documents when no command runs; the host calls it between macros.
  void CloseReplacedDocuments();
  // Deletes every document (the active one last). The host calls it at exit.
  void CloseAllDocuments();

  // Reads the file into a new document and, only when the whole file was
  // read, makes it the active one. On failure the active document and every
  // plug-in's state are left as they were and message holds "PATH is not a
  // valid document (reason)" or "PATH cannot be read (reason)". What the file
  // held that this process cannot read is kept with the new document (and
  // said on the command line for objects) so that saving writes it back.
  bool OpenDocument(const std::wstring& path, std::wstring& message);
  // An empty document in place of the active one (the modelling host's New):
  // it becomes active, the new-document event is raised for it, and the one
  // it replaces closes as with ReplaceActiveDocument.
  void NewDocument();
  // What the document's file held that this process cannot read; null when nothing.
  const KeptRecords* KeptRecordsOf(const CRhinoDoc& doc) const;
  // Writes the document to path (through a temporary file beside it).
  // message holds "PATH cannot be written (reason)" on failure.
  bool SaveDocument(CRhinoDoc& doc, const std::wstring& path, std::wstring& message);

  // Plug-ins whose OnLoadPlugIn accepted, in load order. The document file
  // writes and reads the data of these.
  const std::vector<CRhinoPlugIn*>& LoadedPlugIns() const { return m_plugins; }
  void AddLoadedPlugIn(CRhinoPlugIn* plugIn);
  void RemoveLoadedPlugIn(CRhinoPlugIn* plugIn);

  // Ids of the objects that the last command which added objects to the
  // active document added (nested commands count towards the outermost one).
  const std::vector<ON_UUID>& LastAddedObjects() const { return m_last_added; }

 private:
  HostSession();
  ~HostSession();
  struct Watcher;
  friend struct Watcher;

  std::unique_ptr<CRhinoDoc> m_active;
  std::vector<std::unique_ptr<CRhinoDoc>> m_replaced;
  std::vector<CRhinoPlugIn*> m_plugins;
  std::vector<ON_UUID> m_last_added;
  std::vector<ON_UUID> m_adding;  // collected while the outermost command runs
  int m_command_depth = 0;
  std::unique_ptr<Watcher> m_watcher;
  std::map<const CRhinoDoc*, KeptRecords> m_kept;  // dropped when the document closes
};

}  // namespace vorlane::host
