// The MFC object model: run-time classes, message-map lookup, strings and
// module states.
#include "mfc_core.h"

#include <map>
#include <memory>
#include <mutex>

#include "win_module.h"
#include "win_resource.h"

// ---- run-time classes ----

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at this class, so a class counts as derived from itself. CObject has no base getter,
  // which ends the walk.
  for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* PASCAL CObject::GetThisClass() {
  // The root of the chain: no creation function and no base getter.
  static CRuntimeClass runtimeClass = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
  return &runtimeClass;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return CObject::GetThisClass(); }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  // The virtual GetRuntimeClass supplies the object's actual class, whatever the static type of
  // the pointer.
  return runtimeClass && GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// ---- message maps ----

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  // A null base getter makes this empty map the last one searched.
  static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
  return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id, bool matchCodeAndId) const {
  // GetMessageMap is virtual, so the search begins at the most derived map and a derived entry
  // hides a base entry for the same message.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (e->nMessage != message) continue;
      // Both ends of the id range match: 100 to 105 takes 100 and 105.
      if (matchCodeAndId && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
      if (!matchCodeAndId && e->nCode != code) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, void*) {
  const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), nID, true);
  if (!entry) return FALSE;
  LRESULT ignored = 0;
  // Ids and code are packed as the system packs them, because range handlers read the id back from
  // LOWORD of WPARAM.
  return entry->pfn(this, WM_COMMAND, MAKEWPARAM(nID, nCode), 0, &ignored);
}

// ---- strings ----

BOOL CString::LoadString(UINT id) { return LoadString(AfxGetResourceHandle(), id); }

BOOL CString::LoadString(HINSTANCE instance, UINT id) {
  LPCWSTR text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of
  // copying. That text need not end in a null, so the length is used to copy it.
  const int length = ::LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return FALSE;
  *this = CString(ON_wString(std::wstring(text, static_cast<size_t>(length)).c_str()));
  return TRUE;
}

void CString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatVargs(format, args);
  va_end(args);
}

void CString::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatting into a separate string first lets the arguments point into this string.
  ON_wString more;
  more.FormatVargs(format, args);
  va_end(args);
  *this += more;
}

// ---- module states ----

namespace {

std::mutex g_stateMutex;

AFX_MODULE_STATE& AppState() {
  // The lambda runs once, on first use, whichever thread gets there first.
  static AFX_MODULE_STATE state = [] {
    AFX_MODULE_STATE s;
    s.m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    s.m_hCurrentResourceHandle = s.m_hCurrentInstanceHandle;
    return s;
  }();
  return state;
}

// Null stands for the executable's state; each thread has its own value.
thread_local AFX_MODULE_STATE* t_current = nullptr;

}  // namespace

AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() { return &AppState(); }

AFX_MODULE_STATE* AFXAPI AfxGetModuleState() { return t_current ? t_current : &AppState(); }

AFX_MODULE_STATE* AFXAPI AfxModuleStateOfAddress(const void* address) {
  HMODULE module = nullptr;
  // The unchanged-refcount flag means there is no module reference to release afterwards.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  if (!module || module == GetModuleHandleW(nullptr)) return &AppState();
  std::lock_guard<std::mutex> lock(g_stateMutex);
  static std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>> states;
  // States are held by pointer, so their addresses stay valid as the map grows.
  std::unique_ptr<AFX_MODULE_STATE>& state = states[module];
  if (!state) {
    state = std::make_unique<AFX_MODULE_STATE>();
    state->m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(module);
    state->m_hCurrentResourceHandle = reinterpret_cast<HINSTANCE>(module);
  }
  return state.get();
}

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(t_current) {
  // A null state leaves the current one in force, and the destructor still restores correctly.
  if (state) t_current = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = m_previous; }

HINSTANCE AFXAPI AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

// Alters the current state object itself, so other threads using that state see the new handle
// too.
void AFXAPI AfxSetResourceHandle(HINSTANCE resources) { AfxGetModuleState()->m_hCurrentResourceHandle = resources; }

HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR name, LPCWSTR type) {
  const HINSTANCE current = AfxGetResourceHandle();
  // The current module is asked first, so its resource wins over one of the same name in the
  // executable.
  if (FindResourceW(reinterpret_cast<HMODULE>(current), name, type)) return current;
  const HINSTANCE app = AppState().m_hCurrentResourceHandle;
  if (FindResourceW(reinterpret_cast<HMODULE>(app), name, type)) return app;
  return nullptr;
}
