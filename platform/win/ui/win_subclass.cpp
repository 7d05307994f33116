// Window subclassing as the common controls offer it: a chain of
// (procedure, id) links in front of a window's own procedure.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "win_controls.h"

namespace {

struct SubclassLink {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR refData;
};

struct SubclassChain {
  WNDPROC original = nullptr;
  std::vector<SubclassLink> links;  // oldest first; the newest hears a message first
};

// One link running now: DefSubclassProc continues below it.
struct SubclassFrame {
  HWND hwnd;
  SUBCLASSPROC proc;
  UINT_PTR id;
  size_t index;  // where the link stood when it was called
};

std::unordered_map<HWND, SubclassChain>& SubclassChains() {
  static std::unordered_map<HWND, SubclassChain> chains;
  return chains;
}

std::vector<SubclassFrame>& SubclassFrames() {
  static std::vector<SubclassFrame> frames;
  return frames;
}

// Calls the link below position `below` (exclusive), or the window's own procedure.
LRESULT CallSubclassBelow(HWND hwnd, size_t below, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = SubclassChains().find(hwnd);
  if (found == SubclassChains().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  SubclassChain& chain = found->second;
  below = std::min(below, chain.links.size());
  if (below == 0) {
    const WNDPROC original = chain.original;
    return original ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
  }
  const SubclassLink link = chain.links[below - 1];
  SubclassFrames().push_back({hwnd, link.proc, link.id, below - 1});
  struct Pop {
    ~Pop() { SubclassFrames().pop_back(); }
  } pop;
  return link.proc(hwnd, message, wParam, lParam, link.id, link.refData);
}

LRESULT CALLBACK SubclassChainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = SubclassChains().find(hwnd);
  if (found == SubclassChains().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = CallSubclassBelow(hwnd, found->second.links.size(), message, wParam, lParam);
  if (message == WM_NCDESTROY) SubclassChains().erase(hwnd);
  return result;
}

}  // namespace

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR idSubclass, DWORD_PTR refData) {
  if (!proc || !IsWindow(hwnd)) return FALSE;
  auto [found, created] = SubclassChains().try_emplace(hwnd);
  SubclassChain& chain = found->second;
  if (created) {
    chain.original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassChainProc));
  }
  for (SubclassLink& link : chain.links) {
    if (link.proc == proc && link.id == idSubclass) {
      link.refData = refData;
      return TRUE;
    }
  }
  chain.links.push_back({proc, idSubclass, refData});
  return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR idSubclass, DWORD_PTR* refData) {
  const auto found = SubclassChains().find(hwnd);
  if (found == SubclassChains().end()) return FALSE;
  for (const SubclassLink& link : found->second.links) {
    if (link.proc != proc || link.id != idSubclass) continue;
    if (refData) *refData = link.refData;
    return TRUE;
  }
  return FALSE;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR idSubclass) {
  const auto found = SubclassChains().find(hwnd);
  if (found == SubclassChains().end()) return FALSE;
  std::vector<SubclassLink>& links = found->second.links;
  const auto link = std::find_if(links.begin(), links.end(),
                                 [&](const SubclassLink& l) { return l.proc == proc && l.id == idSubclass; });
  if (link == links.end()) return FALSE;
  const size_t removed = static_cast<size_t>(link - links.begin());
  links.erase(link);
  // Links running now keep passing messages to the link that was below them.
  for (SubclassFrame& frame : SubclassFrames())
    if (frame.hwnd == hwnd && frame.index > removed) --frame.index;
  // The window's own procedure comes back unless someone subclassed it over the chain.
  if (links.empty() && GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SubclassChainProc)) {
    bool running = false;
    for (const SubclassFrame& frame : SubclassFrames()) running = running || frame.hwnd == hwnd;
    if (!running) {
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.original));
      SubclassChains().erase(found);
    }
  }
  return TRUE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::vector<SubclassFrame>& frames = SubclassFrames();
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
    if (frame->hwnd == hwnd) return CallSubclassBelow(hwnd, frame->index, message, wParam, lParam);
  // Not inside a link of this window: its own procedure.
  const auto found = SubclassChains().find(hwnd);
  if (found != SubclassChains().end() && found->second.original)
    return CallWindowProcW(found->second.original, hwnd, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
