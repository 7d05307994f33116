/*
 * Keeps the host's documents and tracks what commands add to them. Opening or making a document
 * puts it in m_active and parks the old one in m_replaced, which is emptied only while
 * CommandDepth() is zero. The watcher writes straight into the session's id lists and m_kept, with
 * its own depth counter to tell the outermost command from nested ones.
 */
#include "host_session.h"

#include <algorithm>

#include "doc_file.h"
#include "rhinoSdk.h"

namespace vorlane::host {

// Follows the commands to learn which objects each outermost command added
// to the active document, and closes replaced documents once no command runs.
struct HostSession::Watcher : public CRhinoEventWatcher {
  explicit Watcher(HostSession& session) : m_session(session) {
    Register();
    Enable(true);
  }
  void OnBeginCommand(const CRhinoCommand&, const CRhinoCommandContext&) override {
    // Only the step from 0 to 1 clears, so a nested command (1 to 2) adds to the outermost one's
    // ids. Ids gathered between commands are dropped here too.
    if (m_session.m_command_depth++ == 0) m_session.m_adding.clear();
  }
  void OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) override {
    // An outermost command that added nothing leaves the earlier m_last_added standing.
    if (m_session.m_command_depth > 0 && --m_session.m_command_depth == 0 && !m_session.m_adding.empty())
      m_session.m_last_added.swap(m_session.m_adding);
  }
  void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) override {
    if (&doc == m_session.m_active.get()) m_session.m_adding.push_back(object.Id());
  }
  void OnCloseDocument(CRhinoDoc& doc) override { m_session.m_kept.erase(&doc); }
  HostSession& m_session;
};

HostSession& HostSession::Instance() {
  static HostSession session;
  return session;
}

HostSession::HostSession() : m_watcher(std::make_unique<Watcher>(*this)) {}

// Closing in the destructor body matters: m_watcher and m_kept still exist, so OnCloseDocument can
// use them.
HostSession::~HostSession() { CloseAllDocuments(); }

CRhinoDoc& HostSession::ActiveDocument() {
  if (!m_active) {
    m_active = std::make_unique<CRhinoDoc>();
    // Made active before the event is raised, so a handler asking for the active document gets
    // this one.
    SetActiveDocument(m_active.get());
    RaiseNewDocument(*m_active);
  }
  return *m_active;
}

void HostSession::ReplaceActiveDocument(std::unique_ptr<CRhinoDoc> doc) {
  if (!doc) return;
  if (m_active) m_replaced.push_back(std::move(m_active));
  m_active = std::move(doc);
  // The remembered ids belong to the document just replaced.
  m_last_added.clear();
  SetActiveDocument(m_active.get());
  if (CommandDepth() == 0) CloseReplacedDocuments();
}

void HostSession::CloseReplacedDocuments() {
  if (CommandDepth() != 0) return;
  // Deleting raises the close-document event, whose handlers may run commands;
  // take the list first so that it is not changed while it is walked.
  std::vector<std::unique_ptr<CRhinoDoc>> closing;
  closing.swap(m_replaced);
  closing.clear();
}

void HostSession::CloseAllDocuments() {
  CloseReplacedDocuments();
  // Takes what CloseReplacedDocuments leaves behind when a command is still running.
  m_replaced.clear();
  if (m_active) {
    SetActiveDocument(nullptr);
    m_active.reset();
  }
  m_last_added.clear();
  m_adding.clear();
}

bool HostSession::OpenDocument(const std::wstring& path, std::wstring& message) {
  KeptRecords kept;
  std::unique_ptr<CRhinoDoc> doc = ReadDocumentFile(path, message, &kept);
  if (!doc) return false;
  if (!kept.objects.empty())
    RhinoApp().Print(L"Open: %d object(s) of a kind this host does not know are kept as they are.\n",
                     (int)kept.objects.size());
  // Keyed by address, so this must come before doc is moved away; the entry goes at close, before
  // another document can reuse the address.
  if (!kept.Empty()) m_kept[doc.get()] = std::move(kept);
  ReplaceActiveDocument(std::move(doc));
  return true;
}

void HostSession::NewDocument() {
  ReplaceActiveDocument(std::make_unique<CRhinoDoc>());
  RaiseNewDocument(*m_active);
}

const KeptRecords* HostSession::KeptRecordsOf(const CRhinoDoc& doc) const {
  const auto found = m_kept.find(&doc);
  return found == m_kept.end() ? nullptr : &found->second;
}

bool HostSession::SaveDocument(CRhinoDoc& doc, const std::wstring& path, std::wstring& message) {
  RaiseBeginSaveDocument(doc, path.c_str(), false);
  // A failed write returns before the path and modified flag change.
  if (!WriteDocumentFile(doc, path, message)) return false;
  doc.SetPathName(path.c_str());
  doc.SetModifiedFlag(false);
  RaiseEndSaveDocument(doc, path.c_str(), false);
  return true;
}

void HostSession::AddLoadedPlugIn(CRhinoPlugIn* plugIn) {
  if (plugIn && std::find(m_plugins.begin(), m_plugins.end(), plugIn) == m_plugins.end()) m_plugins.push_back(plugIn);
}

void HostSession::RemoveLoadedPlugIn(CRhinoPlugIn* plugIn) {
  m_plugins.erase(std::remove(m_plugins.begin(), m_plugins.end(), plugIn), m_plugins.end());
}

}  // namespace vorlane::host
