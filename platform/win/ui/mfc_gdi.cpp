// MFC's drawing classes.
#include "mfc_gdi.h"

#include <memory>
#include <unordered_map>

#include "mfc_wnd.h"

namespace {

// Wrappers made by CDC::FromHandle, keyed by handle so that repeated lookups share one object. The
// map is allocated once and never destroyed, so no wrapper destructors run from it during static
// destruction at exit.
std::unordered_map<HDC, std::unique_ptr<CDC>>& TemporaryDCs() {
  static auto* map = new std::unordered_map<HDC, std::unique_ptr<CDC>>;
  return *map;
}

std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& TemporaryObjects() {
  static auto* map = new std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>;
  return *map;
}

}  // namespace

// Drops the wrappers that the FromHandle methods made; pointers obtained from them dangle
// afterwards. Each wrapper is detached first because it only borrows its handle: ~CGdiObject would
// otherwise delete a GDI object that belongs to someone else.
void VorlaneFreeTemporaryGdiObjects() {
  for (auto& [hdc, dc] : TemporaryDCs()) dc->Detach();
  TemporaryDCs().clear();
  for (auto& [handle, object] : TemporaryObjects()) object->Detach();
  TemporaryObjects().clear();
}

// ---- GDI objects ----

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

// Refuses null, so a failed GDI create call passed straight in comes out as FALSE. It also refuses
// to replace a handle already held, which must be detached or deleted first.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach clears the member before the handle is deleted, so the destructor cannot delete it a
  // second time.
  return ::DeleteObject(Detach());
}

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ object) {
  if (!object) return nullptr;
  // operator[] adds an empty slot for a new handle, and the reference lets the code below fill it
  // in place.
  std::unique_ptr<CGdiObject>& temp = TemporaryObjects()[object];
  if (!temp) {
    // The wrapper's class follows the real kind of the handle, so runtime class checks on the
    // result work. Other kinds get a plain CGdiObject.
    switch (::GetObjectType(object)) {
      case OBJ_PEN:
        temp = std::make_unique<CPen>();
        break;
      case OBJ_BRUSH:
        temp = std::make_unique<CBrush>();
        break;
      case OBJ_FONT:
        temp = std::make_unique<CFont>();
        break;
      case OBJ_BITMAP:
        temp = std::make_unique<CBitmap>();
        break;
      case OBJ_REGION:
        temp = std::make_unique<CRgn>();
        break;
      default:
        temp = std::make_unique<CGdiObject>();
        break;
    }
    temp->Attach(object);
  }
  return temp.get();
}

BOOL CFont::CreatePointFont(int pointSize, LPCWSTR faceName, CDC*) {
  LOGFONTW lf{};
  // pointSize is in tenths of a point, scaled at a fixed 96 dpi: 120 (12 pt) gives 120 * 96 / 720
  // = 16. The minus sign asks for character height rather than cell height.
  lf.lfHeight = -MulDiv(pointSize, 96, 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The structure starts zeroed, so stopping one short of LF_FACESIZE leaves a terminator after a
  // long name.
  if (faceName) std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC ----

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC() {
  // Only a DC made by CreateCompatibleDC is deleted here; attached ones belong to others.
  if (m_created && m_hDC) ::DeleteDC(m_hDC);
}

CDC* PASCAL CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  std::unique_ptr<CDC>& temp = TemporaryDCs()[hdc];
  if (!temp) {
    temp = std::make_unique<CDC>();
    temp->Attach(hdc);
  }
  return temp.get();
}

BOOL CDC::Attach(HDC hdc) {
  if (!hdc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  return TRUE;
}

HDC CDC::Detach() {
  const HDC hdc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  // Ownership goes with the handle, so a DC attached later is not deleted by mistake.
  m_created = false;
  return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (!Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr))) return FALSE;
  m_created = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// Returns the previously selected pen, to be selected back when drawing is done. It may be a
// temporary wrapper, so don't keep it past VorlaneFreeTemporaryGdiObjects.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }

// Fills by drawing empty text with an opaque background, which needs no brush but leaves the DC's
// background colour set to `color`.
void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

// The -1 sizes make the right and bottom strips extend inwards from the far edge. With x = 10 and
// cx = 20, the top strip covers columns 10 to 28 and the right strip column 29, so the top right
// corner takes bottomRight.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, count, &size);
  return size;
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

// The window handle and m_ps are kept because EndPaint needs the same pair that BeginPaint used.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // EndPaint releases the DC, so the base class must not be left holding it.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

// A null window gives the DC of the whole screen. The handle is stored for the matching ReleaseDC.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Unlike CClientDC, this covers the whole window, including its title bar and borders.
CWindowDC::CWindowDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
