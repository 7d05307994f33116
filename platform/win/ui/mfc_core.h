/*
 * Gives the window, control and menu classes their run-time type data and message dispatch. A
 * class has one static CRuntimeClass and, if it handles messages, one static entry table; both
 * link to the base through a function pointer, so type tests and handler searches walk from
 * derived to base. OnCmdMsg passes a command to FindEntry and then runs the entry's thunk, which
 * casts the target, unpacks WPARAM and LPARAM and writes a reply through the result pointer. The
 * value classes extend the Win32 structs and so pass straight to its calls. Resource loading goes
 * by the thread's current module state, which a scope guard swaps.
 */
#pragma once
// The MFC object model: CObject with run-time class information and dynamic
// creation, CCmdTarget with message maps, the value classes CPoint, CSize,
// CRect and CString, and module states.
//
// Message maps: BEGIN_MESSAGE_MAP(class, base) ... END_MESSAGE_MAP() with
// the ON_* entry macros below; each entry binds a message (or a command or
// notification code and control-id range) to a member function with MFC's
// signature for it. Dispatch walks the class's map, then its bases' maps;
// a message no entry takes goes to the window's default procedure.
#include <cstdarg>
#include <utility>

#include "on_string.h"
#include "win_controls.h"
#include "win_gdi.h"
#include "win_resource.h"
#include "win_user.h"

class CObject;
class CCmdTarget;
class CWnd;
class CDC;
class CScrollBar;
class CWinApp;

#ifndef PASCAL
#define PASCAL
#endif
#define AFXAPI
#define afx_msg
#define AFX_NOVTABLE
#define AFX_EXT_CLASS
#ifndef ASSERT
// The argument is dropped unevaluated, so it must not contain work the program depends on.
#define ASSERT(f) ((void)0)
#endif
#ifndef VERIFY
// Evaluates its argument, unlike ASSERT, so a call with a needed effect can stand inside it.
#define VERIFY(f) ((void)(f))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(p) ((void)0)
#endif
#define TRACE(...) ((void)0)

// ---- run-time classes ----
struct CRuntimeClass {
  // For display; identity is the address of the structure, which IsDerivedFrom compares.
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  // Null for classes declared with DECLARE_DYNAMIC, which can be tested for type but not created
  // by class.
  CObject* (*m_pfnCreateObject)();
  // A function, not a pointer to the base's structure, so no class depends on another's static
  // data having been initialised first. Null at CObject.
  CRuntimeClass* (*m_pfnGetBaseClass)();

  // A new object of the class, or null when the class has no dynamic creation.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// GetThisClass is inherited, so naming a class without its own DECLARE_ macro quietly yields the
// nearest base's class.
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Leaves the access level at public: members written after it are public until another specifier
// appears. It needs a matching IMPLEMENT_ macro in one source file.
#define DECLARE_DYNAMIC(class_name) \
 public:                            \
  static CRuntimeClass* PASCAL GetThisClass(); \
  CRuntimeClass* GetRuntimeClass() const override;

// Includes DECLARE_DYNAMIC, so use one or the other. CreateObject is what the run-time class later
// points to.
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* PASCAL CreateObject();

// The structure is a local static, built on the first call of GetThisClass. base_class_name must
// be the direct base, or IsKindOf will miss the classes skipped.
#define VORLANE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                   \
  CRuntimeClass* PASCAL class_name::GetThisClass() {                                                         \
    static CRuntimeClass runtimeClass = {#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, create, \
                                         &base_class_name::GetThisClass};                                     \
    return &runtimeClass;                                                                                    \
  }                                                                                                          \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) VORLANE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)
// Needs a default constructor. The object comes from plain new, so whoever calls CreateObject must
// delete it.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                       \
  CObject* PASCAL class_name::CreateObject() { return new class_name; }       \
  VORLANE_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)
#define IMPLEMENT_SERIAL(class_name, base_class_name, schema) IMPLEMENT_DYNCREATE(class_name, base_class_name)

class CObject {
 public:
  // Virtual, so deleting through a CObject pointer, as code using CreateObject does, runs the
  // derived destructor.
  virtual ~CObject() = default;
  static CRuntimeClass* PASCAL GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

 protected:
  // Protected, so a bare CObject cannot be made or copied from outside; derived classes can still
  // be copyable.
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// ---- message maps ----
// A handler thunk calls the member function with the message's arguments
// unpacked; it returns FALSE to let dispatch go on (never, for ordinary entries).
typedef BOOL (*AFX_PMSG)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_* message, WM_COMMAND, WM_NOTIFY, or WM_REFLECT_BASE + one of these
  UINT nCode;     // notification code for WM_COMMAND and WM_NOTIFY
  UINT nID;       // first control id
  UINT nLastID;   // last control id
  AFX_PMSG pfn;   // null ends the table
};

// One class's table plus the way to its base's table. A null getter ends the search.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages a parent reflects back to the control that sent them.
#define WM_REFLECT_BASE 0xBC00

// Leaves the access level at protected for whatever follows in the class, so it is best put last.
// Its two functions are defined by BEGIN_MESSAGE_MAP.
#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// ThisClass names the target type for the entry macros, which is why they compile just between
// BEGIN and END. A wrong baseClass would cut the real base's handlers out of the search.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                            \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                \
    typedef theClass ThisClass;                                           \
    typedef baseClass TheBaseClass;                                       \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// The entry with the null function stops FindEntry's loop; without it the loop would run off the
// table.
#define END_MESSAGE_MAP()                                                         \
  {0, 0, 0, 0, nullptr}};                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                             \
  }

// Builds one entry whose thunk runs `call` with `self` as the object.
#define VORLANE_MSG_ENTRY(message, code, id, lastId, call)                                                \
  {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), \
   [](CCmdTarget* target_, UINT message_, WPARAM wParam_, LPARAM lParam_, LRESULT* result_) -> BOOL {      \
     ThisClass* self_ = static_cast<ThisClass*>(target_);                                                  \
     (void)self_;                                                                                          \
     (void)message_;                                                                                       \
     (void)wParam_;                                                                                        \
     (void)lParam_;                                                                                        \
     (void)result_;                                                                                        \
     call;                                                                                                 \
     return TRUE;                                                                                          \
   }},

// The GET_ macros sign-extend the words, needed for points left of or above the origin: a low word
// of 0xFFF6 is -10, where LOWORD would give 65526.
#define VORLANE_POINT_OF(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))

// Commands and notifications
#define ON_COMMAND(id, memberFxn) VORLANE_MSG_ENTRY(WM_COMMAND, 0, id, id, (self_->*(memberFxn))())
// Range handlers receive the id, as one function serves several; OnCmdMsg rebuilds WPARAM so that
// LOWORD holds it.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  VORLANE_MSG_ENTRY(WM_COMMAND, 0, id, idLast, (self_->*(memberFxn))(LOWORD(wParam_)))
#define ON_CONTROL(code, id, memberFxn) VORLANE_MSG_ENTRY(WM_COMMAND, code, id, id, (self_->*(memberFxn))())
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
  VORLANE_MSG_ENTRY(WM_COMMAND, code, id, idLast, (self_->*(memberFxn))(LOWORD(wParam_)))
// BN_CLICKED is 0, the code ON_COMMAND also uses, so for the same id the two make equal entries
// and the earlier in the table wins.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
// The handler returns nothing and replies through result_, which matters for notifications whose
// answer can veto an action.
#define ON_NOTIFY(code, id, memberFxn) \
  VORLANE_MSG_ENTRY(WM_NOTIFY, code, id, id, (self_->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam_), result_))
// The id is taken from the header's idFrom, not from WPARAM, which the thunk leaves alone.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                   \
  VORLANE_MSG_ENTRY(WM_NOTIFY, code, id, idLast,                       \
                    (self_->*(memberFxn))(static_cast<UINT>(reinterpret_cast<NMHDR*>(lParam_)->idFrom), \
                                          reinterpret_cast<NMHDR*>(lParam_), result_))
// The handler answers whether it handled the notification: FALSE leaves it
// to default processing.
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn)                                                  \
  {static_cast<UINT>(WM_NOTIFY), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), \
   [](CCmdTarget* target_, UINT, WPARAM, LPARAM lParam_, LRESULT* result_) -> BOOL {                       \
     auto* nm_ = reinterpret_cast<NMHDR*>(lParam_);                                                      \
     return (static_cast<ThisClass*>(target_)->*(memberFxn))(static_cast<UINT>(nm_->idFrom), nm_, result_); \
   }},
// Reflected entries sit in the control's own map. Adding WM_REFLECT_BASE keeps them apart from
// commands sent by that control's children, and the id is 0 because the control is the sender.
#define ON_CONTROL_REFLECT(code, memberFxn) VORLANE_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (self_->*(memberFxn))())
#define ON_NOTIFY_REFLECT(code, memberFxn) \
  VORLANE_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, (self_->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam_), result_))
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
// WPARAM and LPARAM pass through untouched, and the handler's return value becomes the message's
// result.
#define ON_MESSAGE(message, memberFxn) VORLANE_MSG_ENTRY(message, 0, 0, 0, *result_ = (self_->*(memberFxn))(wParam_, lParam_))
// The table is a local static filled when the map is first asked for, so the variable must already
// hold its registered message number by then.
#define ON_REGISTERED_MESSAGE(messageVariable, memberFxn) ON_MESSAGE(messageVariable, memberFxn)

// Window messages
#define ON_WM_CREATE() VORLANE_MSG_ENTRY(WM_CREATE, 0, 0, 0, *result_ = self_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam_)))
// Handlers without a return value leave *result_ as the dispatcher set it; those whose answer
// counts, such as OnCreate, assign it.
#define ON_WM_DESTROY() VORLANE_MSG_ENTRY(WM_DESTROY, 0, 0, 0, self_->OnDestroy())
#define ON_WM_NCDESTROY() VORLANE_MSG_ENTRY(WM_NCDESTROY, 0, 0, 0, self_->OnNcDestroy())
#define ON_WM_CLOSE() VORLANE_MSG_ENTRY(WM_CLOSE, 0, 0, 0, self_->OnClose())
#define ON_WM_PAINT() VORLANE_MSG_ENTRY(WM_PAINT, 0, 0, 0, self_->OnPaint())
// The handler's answer is the message result: nonzero says the background is done, zero leaves it
// to be erased in painting.
#define ON_WM_ERASEBKGND() \
  VORLANE_MSG_ENTRY(WM_ERASEBKGND, 0, 0, 0, *result_ = self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam_))))
#define ON_WM_SIZE() VORLANE_MSG_ENTRY(WM_SIZE, 0, 0, 0, self_->OnSize(static_cast<UINT>(wParam_), GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)))
#define ON_WM_MOVE() VORLANE_MSG_ENTRY(WM_MOVE, 0, 0, 0, self_->OnMove(GET_X_LPARAM(lParam_), GET_Y_LPARAM(lParam_)))
#define ON_WM_TIMER() VORLANE_MSG_ENTRY(WM_TIMER, 0, 0, 0, self_->OnTimer(static_cast<UINT_PTR>(wParam_)))
#define ON_WM_SHOWWINDOW() \
  VORLANE_MSG_ENTRY(WM_SHOWWINDOW, 0, 0, 0, self_->OnShowWindow(static_cast<BOOL>(wParam_), static_cast<UINT>(lParam_)))
#define ON_WM_ENABLE() VORLANE_MSG_ENTRY(WM_ENABLE, 0, 0, 0, self_->OnEnable(static_cast<BOOL>(wParam_)))
#define ON_WM_SETFOCUS() VORLANE_MSG_ENTRY(WM_SETFOCUS, 0, 0, 0, self_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))))
// WPARAM is the window gaining the focus, while in ON_WM_SETFOCUS it is the one losing it. Either
// can be null when the other window is in another thread.
#define ON_WM_KILLFOCUS() VORLANE_MSG_ENTRY(WM_KILLFOCUS, 0, 0, 0, self_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_))))
#define ON_WM_GETMINMAXINFO() \
  VORLANE_MSG_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam_)))
// Sent before the change takes place, so the handler can edit the structure in place; by
// ON_WM_WINDOWPOSCHANGED it is a report.
#define ON_WM_WINDOWPOSCHANGING() \
  VORLANE_MSG_ENTRY(WM_WINDOWPOSCHANGING, 0, 0, 0, self_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam_)))
#define ON_WM_WINDOWPOSCHANGED() \
  VORLANE_MSG_ENTRY(WM_WINDOWPOSCHANGED, 0, 0, 0, self_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam_)))
#define ON_WM_MOUSEMOVE() VORLANE_MSG_ENTRY(WM_MOUSEMOVE, 0, 0, 0, self_->OnMouseMove(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_LBUTTONDOWN() VORLANE_MSG_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, self_->OnLButtonDown(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_LBUTTONUP() VORLANE_MSG_ENTRY(WM_LBUTTONUP, 0, 0, 0, self_->OnLButtonUp(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_LBUTTONDBLCLK() \
  VORLANE_MSG_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, self_->OnLButtonDblClk(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_RBUTTONDOWN() VORLANE_MSG_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, self_->OnRButtonDown(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_RBUTTONUP() VORLANE_MSG_ENTRY(WM_RBUTTONUP, 0, 0, 0, self_->OnRButtonUp(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_RBUTTONDBLCLK() \
  VORLANE_MSG_ENTRY(WM_RBUTTONDBLCLK, 0, 0, 0, self_->OnRButtonDblClk(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_MBUTTONDOWN() VORLANE_MSG_ENTRY(WM_MBUTTONDOWN, 0, 0, 0, self_->OnMButtonDown(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_MBUTTONUP() VORLANE_MSG_ENTRY(WM_MBUTTONUP, 0, 0, 0, self_->OnMButtonUp(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
// The point is in screen coordinates, unlike the button and move messages, whose points are
// relative to the client area. The delta is signed: -120 is one notch towards the user.
#define ON_WM_MOUSEWHEEL()                                                                                   \
  VORLANE_MSG_ENTRY(WM_MOUSEWHEEL, 0, 0, 0,                                                                  \
                    *result_ = self_->OnMouseWheel(GET_KEYSTATE_WPARAM(wParam_), GET_WHEEL_DELTA_WPARAM(wParam_), \
                                                   VORLANE_POINT_OF(lParam_)))
#define ON_WM_MOUSEHOVER() \
  VORLANE_MSG_ENTRY(WM_MOUSEHOVER, 0, 0, 0, self_->OnMouseHover(static_cast<UINT>(wParam_), VORLANE_POINT_OF(lParam_)))
#define ON_WM_MOUSELEAVE() VORLANE_MSG_ENTRY(WM_MOUSELEAVE, 0, 0, 0, self_->OnMouseLeave())
// The window gaining the capture arrives in LPARAM, not in WPARAM as for the focus messages.
#define ON_WM_CAPTURECHANGED() \
  VORLANE_MSG_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, self_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_))))
// The low word is the repeat count and the high word the key flags, so several presses may arrive
// as one call.
#define ON_WM_KEYDOWN()                                                                        \
  VORLANE_MSG_ENTRY(WM_KEYDOWN, 0, 0, 0,                                                       \
                    self_->OnKeyDown(static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)))
#define ON_WM_KEYUP() \
  VORLANE_MSG_ENTRY(WM_KEYUP, 0, 0, 0, self_->OnKeyUp(static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)))
#define ON_WM_CHAR() \
  VORLANE_MSG_ENTRY(WM_CHAR, 0, 0, 0, self_->OnChar(static_cast<UINT>(wParam_), LOWORD(lParam_), HIWORD(lParam_)))
// The point is in screen coordinates. From the keyboard it is (-1, -1), and the handler must
// choose a place for the menu itself.
#define ON_WM_CONTEXTMENU() \
  VORLANE_MSG_ENTRY(WM_CONTEXTMENU, 0, 0, 0, self_->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), VORLANE_POINT_OF(lParam_)))
// LOWORD is the hit-test code and HIWORD the mouse message. A nonzero result says the cursor is
// set and stops further processing.
#define ON_WM_SETCURSOR()                                                                                     \
  VORLANE_MSG_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                    \
                    *result_ = self_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam_)), LOWORD(lParam_), \
                                                  HIWORD(lParam_)))
#define ON_WM_NCHITTEST() VORLANE_MSG_ENTRY(WM_NCHITTEST, 0, 0, 0, *result_ = self_->OnNcHitTest(VORLANE_POINT_OF(lParam_)))
#define ON_WM_GETDLGCODE() VORLANE_MSG_ENTRY(WM_GETDLGCODE, 0, 0, 0, *result_ = self_->OnGetDlgCode())
// LPARAM is null when the window's own bar scrolls. The position has 16 bits, so long ranges need
// the 32-bit track position from GetScrollInfo. The cast works even where CScrollBar is merely
// forward declared.
#define ON_WM_HSCROLL()                                                                                         \
  VORLANE_MSG_ENTRY(WM_HSCROLL, 0, 0, 0,                                                                        \
                    self_->OnHScroll(LOWORD(wParam_), static_cast<short>(HIWORD(wParam_)),                      \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)))))
#define ON_WM_VSCROLL()                                                                                         \
  VORLANE_MSG_ENTRY(WM_VSCROLL, 0, 0, 0,                                                                        \
                    self_->OnVScroll(LOWORD(wParam_), static_cast<short>(HIWORD(wParam_)),                      \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)))))
#define ON_WM_DRAWITEM() \
  VORLANE_MSG_ENTRY(WM_DRAWITEM, 0, 0, 0, self_->OnDrawItem(static_cast<int>(wParam_), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam_)))
#define ON_WM_MEASUREITEM() \
  VORLANE_MSG_ENTRY(WM_MEASUREITEM, 0, 0, 0, self_->OnMeasureItem(static_cast<int>(wParam_), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam_)))
// One entry for all the WM_CTLCOLOR* messages; the handler's nCtlColor says which.
#define ON_WM_CTLCOLOR()                                                                                       \
  VORLANE_MSG_ENTRY(WM_CTLCOLOR, 0, 0, 0,                                                                      \
                    *result_ = reinterpret_cast<LRESULT>(self_->OnCtlColor(                                    \
                        CDC::FromHandle(reinterpret_cast<HDC>(wParam_)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam_)), \
                        static_cast<UINT>(message_ - WM_CTLCOLORMSGBOX))))
// Filed under the one number WM_CTLCOLOR, while message_ must still be the actual message for the
// subtraction to work: WM_CTLCOLORSTATIC (0x138) less WM_CTLCOLORMSGBOX (0x132) gives 6,
// CTLCOLOR_STATIC. The handler returns the background brush.
#define ON_WM_CTLCOLOR_REFLECT()                                                                               \
  VORLANE_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                    \
                    *result_ = reinterpret_cast<LRESULT>(self_->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam_)), \
                                                                         static_cast<UINT>(message_ - WM_CTLCOLORMSGBOX))))

class CCmdTarget : public CObject {
 public:
  static CRuntimeClass* PASCAL GetThisClass();
  CRuntimeClass* GetRuntimeClass() const override;
  // Runs the map entry for a command or notification; TRUE when one took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  // Virtual so that a search started in base-class code sees the object's own map;
  // GetThisMessageMap is the static form that derived maps link to.
  virtual const AFX_MSGMAP* GetMessageMap() const;

 protected:
  // Finds the first entry of the class's maps (walking to the bases) that
  // takes the message; with a code, the id must lie in the entry's range.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id, bool matchCodeAndId) const;
};

// ---- values ----
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  // Implicit on purpose of use: a SIZE returned by a Win32 call can be assigned or passed
  // directly.
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_, int y_) : POINT{x_, y_} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  // Explicit because LPARAM is an integer type; otherwise a plain number could turn into a point
  // unnoticed.
  explicit CPoint(LPARAM packed) : POINT{GET_X_LPARAM(packed), GET_Y_LPARAM(packed)} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  // Forwards to the two-number form, which the compound operators also end up in.
  void Offset(POINT p) { Offset(p.x, p.y); }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(POINT o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(POINT o) const { return CPoint(x - o.x, y - o.y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint& operator+=(POINT o) {
    Offset(o);
    return *this;
  }
  CPoint& operator-=(POINT o) {
    Offset(-o.x, -o.y);
    return *this;
  }
};

// Right and bottom lie just outside the area, the Win32 convention, so width is right - left with
// no 1 added. Nothing keeps the edges in order; call NormalizeRect when they may be swapped.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // A null pointer gives the all-zero rectangle.
  CRect(LPCRECT r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}  // NOLINT
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
  // Negative while left exceeds right, as after dragging a selection leftwards.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // A view, not a copy: writing to the result moves the corner. It relies on RECT storing left,
  // top, right, bottom in that order and on CPoint adding no fields to POINT.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(this); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(this); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division drops the fraction towards zero: edges 0 and 5 give 2, edges -5 and 0 give
  // -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  // True for zero or negative width or height; IsRectNull asks for four zeros. (10, 10, 10, 10) is
  // empty but not null.
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // The left and top edges count as inside, the right and bottom do not, so adjoining rectangles
  // do not both claim a point.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT r) { ::CopyRect(this, r); }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  // Moves both sides out, so the width grows by twice dx: 0 to 10 with dx 2 becomes -2 to 12, a
  // width of 14.
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  // Deflating by more than half the size swaps the edges; it does not stop at empty.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  // Without an overlap the result is FALSE and this rectangle becomes empty.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  // An empty source is ignored, so a bounding box can start empty and grow by repeated unions.
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  void MoveToX(int x) {
    // The right edge must move first, while left still holds its old value: from 10..30 to x = 15
    // gives right 35 and left 15. Setting left first would add 0 and shrink the rectangle.
    right += x - left;
    left = x;
  }
  void MoveToY(int y) {
    // Same order as in MoveToX, for the same reason.
    bottom += y - top;
    top = y;
  }
  void MoveToXY(int x, int y) {
    MoveToX(x);
    MoveToY(y);
  }
  bool operator==(const RECT& o) const { return ::EqualRect(this, &o) != FALSE; }
  bool operator!=(const RECT& o) const { return !(*this == o); }
  // Exact matches for two CRects, so C++20's reversed candidates of the RECT
  // forms never make a comparison ambiguous.
  bool operator==(const CRect& o) const { return ::EqualRect(this, &o) != FALSE; }
  bool operator!=(const CRect& o) const { return !(*this == o); }
  CRect& operator+=(POINT p) {
    OffsetRect(p);
    return *this;
  }
  CRect& operator-=(POINT p) {
    OffsetRect(-p.x, -p.y);
    return *this;
  }
  CRect operator+(POINT p) const {
    CRect r(*this);
    r.OffsetRect(p);
    return r;
  }
};

// MFC's string: the geometry library's wide string with CString's names.
class CString : public ON_wString {
 public:
  using ON_wString::ON_wString;
  CString() = default;
  // Implicit, so that results the base class returns as ON_wString can be used as CString.
  CString(const ON_wString& s) : ON_wString(s) {}  // NOLINT
  int GetLength() const { return Length(); }
  const wchar_t* GetString() const { return Array(); }
  // Takes printf-style arguments unchecked by type; pass GetString(), not a CString object, for a
  // string conversion.
  void Format(const wchar_t* format, ...);
  void AppendFormat(const wchar_t* format, ...);
  // The string of the resource handle's string table (AfxGetResourceHandle);
  // FALSE, leaving the string as it was, when it has none.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE instance, UINT id);
  // Changes this string and returns it for chaining; Left, Right and Mid leave it alone and return
  // new strings.
  CString& Trim() {
    TrimLeftAndRight();
    return *this;
  }
  CString& MakeLower() {
    // The qualified name is needed: a plain MakeLower() would call this function again without
    // end.
    ON_wString::MakeLower();
    return *this;
  }
  CString& MakeUpper() {
    ON_wString::MakeUpper();
    return *this;
  }
  CString Left(int count) const { return CString(ON_wString::Left(count)); }
  CString Right(int count) const { return CString(ON_wString::Right(count)); }
  CString Mid(int start) const { return CString(ON_wString::Mid(start)); }
  CString Mid(int start, int count) const { return CString(ON_wString::Mid(start, count)); }
};
typedef CString CStringW;

// ---- module state ----
// Which module's resources and application the code running now uses.
// AFX_MANAGE_STATE(AfxGetStaticModuleState()) at an entry point of a library
// makes its own module current for the scope.
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  // Starts equal to the instance handle; AfxSetResourceHandle can point it at another module, for
  // instance one with translated resources.
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  const wchar_t* m_lpszCurrentAppName = nullptr;
};

AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
// The state of the module that contains `address` (one per module, kept for the process).
AFX_MODULE_STATE* AFXAPI AfxModuleStateOfAddress(const void* address);

// Guards nest: each remembers the state it replaced, and destruction in reverse order unwinds
// them. They act on the constructing thread and must be destroyed there.
class AFX_MAINTAIN_STATE2 {
 public:
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

 private:
  // May be null, which means the executable's state was in use.
  AFX_MODULE_STATE* m_previous;
};
// The fixed variable name allows one use per scope. Place it before the first resource lookup in
// the function, since earlier lines still run under the caller's state.
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);

// The calling module's state: each module gets its own copy of this
// function, so the address names the module.
static inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  // Its value is unused; only its address matters, as it lies inside the module this copy was
  // compiled into.
  static char anchor;
  return AfxModuleStateOfAddress(&anchor);
}

HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
// Lasts until changed again, with no automatic restore, so keep the old handle when the change is
// meant to be temporary.
void AFXAPI AfxSetResourceHandle(HINSTANCE resources);
// The module holding the resource: the current resource module, else the
// executable; null when neither has it.
HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR name, LPCWSTR type);
