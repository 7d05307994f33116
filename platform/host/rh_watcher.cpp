// Event watcher registries and the plug-in registry.
#include "rh_watcher.h"

#include "rh_app.h"
#include "rh_internal.h"
#include "rh_plugin.h"

namespace vorlane::host::detail {

// The registries are never destroyed: watchers that are static objects of
// libraries unregister themselves whenever those go away.
std::vector<CRhinoEventWatcher*>& Watchers() {
  static auto* list = new std::vector<CRhinoEventWatcher*>();
  return *list;
}

std::vector<CRhinoEventWatcherEx*>& WatchersEx() {
  static auto* list = new std::vector<CRhinoEventWatcherEx*>();
  return *list;
}

void ReportWatcherException(const char* what) { RhinoApp().Print(L"Event watcher failed: %hs\n", what ? what : ""); }

}  // namespace vorlane::host::detail

using vorlane::host::detail::Watchers;
using vorlane::host::detail::WatchersEx;

// Disabled watchers count too, since enabling does not touch the lists.
int vorlane::host::RegisteredWatcherCount() { return static_cast<int>(Watchers().size() + WatchersEx().size()); }

// ---- CRhinoEventWatcher ----

CRhinoEventWatcher::CRhinoEventWatcher() = default;

// The list holds a plain pointer, so the entry has to go before the object's memory does.
CRhinoEventWatcher::~CRhinoEventWatcher() { UnRegister(); }

void CRhinoEventWatcher::Register() {
  // A repeated call changes nothing: a watcher is listed at most once and keeps its first place in
  // the event order.
  if (m_registered) return;
  Watchers().push_back(this);
  m_registered = true;
}

void CRhinoEventWatcher::UnRegister() {
  if (!m_registered) return;
  auto& list = Watchers();
  // std::remove keeps the others in sequence, and with it the order in which they hear events.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_registered = false;
}

void CRhinoEventWatcher::Enable(bool bEnable) { m_enabled = bEnable; }

// ---- CRhinoEventWatcherEx ----

CRhinoEventWatcherEx::~CRhinoEventWatcherEx() { Unregister(); }

// True also when the watcher was registered already; Unregister, by contrast, returns false when
// there was nothing to undo.
bool CRhinoEventWatcherEx::Register() {
  if (!m_registered) {
    WatchersEx().push_back(this);
    m_registered = true;
  }
  return true;
}

bool CRhinoEventWatcherEx::Unregister() {
  if (!m_registered) return false;
  auto& list = WatchersEx();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_registered = false;
  return true;
}

// ---- CRhinoPlugIn ----

namespace {
// Never destroyed, so a plug-in that is a static object can still take itself out at exit.
std::vector<CRhinoPlugIn*>& PlugIns() {
  static auto* list = new std::vector<CRhinoPlugIn*>();
  return *list;
}
}  // namespace

CRhinoPlugIn::CRhinoPlugIn() { PlugIns().push_back(this); }

CRhinoPlugIn::~CRhinoPlugIn() {
  auto& list = PlugIns();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// This is the live list, not a copy: constructing or destroying a plug-in while walking it
// invalidates the iterators.
const std::vector<CRhinoPlugIn*>& CRhinoPlugIn::LivePlugIns() { return PlugIns(); }
