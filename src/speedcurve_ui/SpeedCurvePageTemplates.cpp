// The speed-curve page's template library: loading it into the list, the
// owner-drawn rows and cards, selection, double click, the list's context
// menu and its hover tooltip. The model (tree, rows, hit tests) is
// TemplateListModel; the files are SpeedCurveTemplates.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "common/Localization.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "speedcurve_ui/TextInputDialog.h"
#include "widgets/IconButton.h"
#include "win_gdiplus.h"

namespace {

// Shared by the selected card's frame and the curve in its thumbnail, so the two match. The AI
// variant cards use colours of their own.
constexpr COLORREF kTemplateSelectionColor = RGB(0, 120, 255);
// Every id is nonzero because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
// dismissed. The ids go straight into the switch of ShowTemplateListMenu, so they only have to
// differ from one another.
constexpr int kTemplateMenuApply = 1, kTemplateMenuOverwrite = 2, kTemplateMenuRename = 3, kTemplateMenuDelete = 4,
              kTemplateMenuImport = 5, kTemplateMenuExport = 6, kTemplateMenuRefresh = 7, kTemplateMenuOpenLibrary = 8,
              kTemplateMenuShowNames = 9, kTemplateMenuGroup = 10, kTemplateMenuToggleFolder = 11,
              kTemplateMenuExpandAll = 12, kTemplateMenuCollapseAll = 13, kTemplateMenuOpenFolder = 14;

// Weighted brightness in thousandths, dark below 128. RGB(0, 120, 255) gives (70440 + 29070) /
// 1000 = 99 and counts as dark.
bool IsDarkColor(COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000 < 128; }

// Adds delta to each channel and clamps before narrowing to BYTE. Without the clamp 250 + 10 would
// wrap to 4 instead of stopping at 255.
COLORREF ShiftColor(COLORREF c, int delta) {
  auto channel = [delta](int v) { return static_cast<BYTE>(std::clamp(v + delta, 0, 255)); };
  return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

Gdiplus::Color ToGdiplusColor(COLORREF c, BYTE alpha) {
  return Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

// The list's field and text colours as its parent paints it.
void GetListColors(CWnd* list, CDC* dc, COLORREF& background, COLORREF& text) {
  // System colours are set first, so both outputs hold a value even when there is no DC or no
  // parent to ask.
  background = ::GetSysColor(COLOR_WINDOW);
  text = ::GetSysColor(COLOR_WINDOWTEXT);
  CWnd* parent = list ? list->GetParent() : nullptr;
  if (!dc || !parent) return;
  // The parent's handler may change colours in this DC. Saving it keeps those changes out of the
  // row painting, and the colours must be read before RestoreDC.
  const int saved = dc->SaveDC();
  // The same message a list box sends its parent before painting, so the rows pick up whatever
  // theme the parent applies. The returned brush stays the parent's and is not deleted here.
  const HBRUSH brush = reinterpret_cast<HBRUSH>(parent->SendMessage(
      WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc->m_hDC), reinterpret_cast<LPARAM>(list->m_hWnd)));
  LOGBRUSH logBrush{};
  // Only a solid brush has an lbColor that can serve as the field colour. For a missing, patterned
  // or hatched brush the background colour the handler left in the DC is taken instead.
  if (brush && ::GetObjectW(brush, sizeof logBrush, &logBrush) == sizeof logBrush && logBrush.lbStyle == BS_SOLID)
    background = logBrush.lbColor;
  else if (const COLORREF bk = dc->GetBkColor(); bk != CLR_INVALID)
    background = bk;
  if (const COLORREF fg = dc->GetTextColor(); fg != CLR_INVALID) text = fg;
  dc->RestoreDC(saved);
}

// One curve segment as the evaluator shapes it: the inner control points.
void SegmentControls(const SpeedCurveKey& a, const SpeedCurveKey& b, double& x1, double& y1, double& x2, double& y2) {
  // The caller must pass a segment with dt above zero, since the secant below divides by it. Each
  // caller skips segments of 1e-12 or shorter.
  const double dt = b.t - a.t;
  // Weights are fractions of the segment's time span. One that is not finite becomes a third,
  // which together with secant slopes gives a straight line.
  double w1 = std::isfinite(a.outWeight) ? std::clamp(a.outWeight, 0.0, 1.0) : 1.0 / 3.0;
  double w2 = std::isfinite(b.inWeight) ? std::clamp(b.inWeight, 0.0, 1.0) : 1.0 / 3.0;
  // Handles that reach past each other would make the curve run backwards in time. Weights 0.8 and
  // 0.7 add up to 1.5, are scaled by 0.666 and become 0.5328 and 0.4662, so x1 stays before x2 and
  // their ratio is kept.
  if (w1 + w2 > 0.999) {
    const double scale = 0.999 / (w1 + w2);
    w1 *= scale;
    w2 *= scale;
  }
  x1 = a.t + w1 * dt;
  x2 = b.t - w2 * dt;
  // Catches what rounding may leave over on very short segments: both handles then meet in the
  // middle.
  if (x1 > x2) x1 = x2 = (a.t + b.t) / 2;
  // A slope that is not finite falls back to the straight line between the two keys.
  const double secant = (b.value - a.value) / dt;
  const double m1 = std::isfinite(a.outSlope) ? a.outSlope : secant;
  const double m2 = std::isfinite(b.inSlope) ? b.inSlope : secant;
  // Each handle lies on its key's tangent. From (0, 0) to (1, 1) with both slopes 0 and both
  // weights 1/3, the handles are (1/3, 0) and (2/3, 1), an ease in and out.
  y1 = a.value + m1 * (x1 - a.t);
  y2 = b.value - m2 * (b.t - x2);
}

// The thumbnail of a key list in T, exact Béziers while the handles stay in
// the keys' value range, else sampled so an overshoot shows.
void DrawTemplateThumbnail(HDC dc, const TemplateRect& T, const std::vector<SpeedCurveKey>& keys, bool dark,
                           bool selected, COLORREF background) {
  // Two ranges are kept. lo..hi is the drawn range and always includes 0 to 1; rawLo..rawHi is the
  // span of the key values alone and decides below whether the exact path is used. Keys at 0.2 and
  // 1.5 give 0..1.5 and 0.2..1.5. Values that are not finite are left out of both.
  double lo = 0, hi = 1, rawLo = 0, rawHi = 0;
  bool anyFinite = false;
  for (const SpeedCurveKey& k : keys)
    if (std::isfinite(k.value)) {
      lo = std::min(lo, k.value);
      hi = std::max(hi, k.value);
      rawLo = anyFinite ? std::min(rawLo, k.value) : k.value;
      rawHi = anyFinite ? std::max(rawHi, k.value) : k.value;
      anyFinite = true;
    }
  if (!anyFinite || rawLo > rawHi) rawLo = 0, rawHi = 1;
  if (hi - lo < 1e-9) {
    lo -= 0.5;
    hi += 0.5;
  } else {
    // A tenth on each side keeps the curve and the guide lines off the thumbnail's edge: 0..1 is
    // drawn as -0.1..1.1.
    const double pad = 0.1 * (hi - lo);
    lo -= pad;
    hi += pad;
  }
  // The time range comes from the first and last key, so the keys must be in time order. An empty
  // list, a time that is not finite or a span of nearly nothing falls back to 0..1, which also
  // keeps X from dividing by zero.
  double t0 = keys.empty() ? 0.0 : keys.front().t, t1 = keys.empty() ? 1.0 : keys.back().t;
  if (!std::isfinite(t0) || !std::isfinite(t1) || t1 <= t0 + 1e-12) t0 = 0, t1 = 1;
  // Times outside the range are pinned to the edges. With left 10 and a width of 100, t0 lands on
  // 10 and t1 on 109.
  auto X = [&](double t) {
    return static_cast<Gdiplus::REAL>(T.left + std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) * (T.Width() - 1));
  };
  // Device y grows downwards, so values are subtracted from the bottom. Anything outside lo..hi is
  // flattened against the edge.
  auto Y = [&](double v) {
    return static_cast<Gdiplus::REAL>(T.bottom - std::clamp((v - lo) / (hi - lo), 0.0, 1.0) * (T.Height() - 1));
  };
  Gdiplus::Graphics g(dc);
  g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
  g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  // Without the clip the wide glow pen and its round caps could spill onto the card's frame and
  // name.
  g.SetClip(Gdiplus::Rect(T.left, T.top, T.Width(), T.Height()));
  Gdiplus::SolidBrush fill(ToGdiplusColor(background, 255));
  g.FillRectangle(&fill, T.left, T.top, T.Width(), T.Height());
  // Guide lines at the values 1 and 0. The zero line is thicker and more opaque, which makes it
  // the stronger of the two.
  for (const double value : {1.0, 0.0}) {
    if (value < lo - 1e-12 || value > hi + 1e-12) continue;
    const bool zero = value == 0.0;
    const BYTE grey = dark ? (zero ? 220 : 190) : (zero ? 140 : 110);
    Gdiplus::Pen line(Gdiplus::Color(zero ? 110 : 70, grey, grey, grey), zero ? 1.4f : 1.0f);
    line.SetLineJoin(Gdiplus::LineJoinRound);
    g.DrawLine(&line, static_cast<Gdiplus::REAL>(T.left), Y(value), static_cast<Gdiplus::REAL>(T.right), Y(value));
  }
  const COLORREF curve = selected ? kTemplateSelectionColor : RGB(0, 220, 0);
  // The same shape is stroked twice: a wide translucent glow first, then the solid line on top of
  // it.
  Gdiplus::Pen glow(ToGdiplusColor(curve, 90), 3.5f), main(ToGdiplusColor(curve, 255), 2.0f);
  for (Gdiplus::Pen* pen : {&glow, &main}) {
    pen->SetLineJoin(Gdiplus::LineJoinRound);
    pen->SetStartCap(Gdiplus::LineCapRound);
    pen->SetEndCap(Gdiplus::LineCapRound);
  }
  // A trial pass before anything is drawn. A Bézier never leaves the hull of its control points,
  // so handles inside the key values' range mean the curve is inside it too. With keys at 0 and 1,
  // a handle at 1.2 switches the whole thumbnail to sampling, as does a list with fewer than two
  // keys.
  bool exact = keys.size() >= 2;
  for (size_t i = 0; exact && i + 1 < keys.size(); ++i) {
    const double dt = keys[i + 1].t - keys[i].t;
    // Must match the skip in the drawing loop below. SegmentControls cannot divide by such a dt.
    if (!std::isfinite(dt) || dt <= 1e-12) continue;
    double x1, y1, x2, y2;
    SegmentControls(keys[i], keys[i + 1], x1, y1, x2, y2);
    // A comparison with NaN is false, so a key value that is not a number also ends the exact
    // path.
    exact = y1 >= rawLo - 1e-9 && y1 <= rawHi + 1e-9 && y2 >= rawLo - 1e-9 && y2 <= rawHi + 1e-9;
  }
  if (exact) {
    Gdiplus::GraphicsPath path;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      const SpeedCurveKey &a = keys[i], &b = keys[i + 1];
      const double dt = b.t - a.t;
      if (!std::isfinite(dt) || dt <= 1e-12) continue;
      double x1, y1, x2, y2;
      SegmentControls(a, b, x1, y1, x2, y2);
      path.AddBezier(X(a.t), Y(a.value), X(x1), Y(y1), X(x2), Y(y2), X(b.t), Y(b.value));
    }
    g.DrawPath(&glow, &path);
    g.DrawPath(&main, &path);
  } else {
    // Four samples per pixel of width, held between 96 and 512: a width of 20 gives 96, 50 gives
    // 200 and 200 gives 512.
    const int n = std::max(96, std::min(512, 4 * T.Width()));
    std::vector<Gdiplus::PointF> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
      // i runs up to and including n, so both ends of the time range are sampled and n + 1 points
      // are stored.
      const double t = t0 + (t1 - t0) * i / n;
      points.emplace_back(X(t), Y(EvaluateSpeedCurve(keys, t)));
    }
    g.DrawLines(&glow, points.data(), static_cast<INT>(points.size()));
    g.DrawLines(&main, points.data(), static_cast<INT>(points.size()));
  }
  g.ResetClip();
}

// Strips white space at both ends and keeps it inside. Text of nothing but white space comes back
// empty, and the callers put their own fallback or error message in its place.
std::wstring TrimmedText(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// ---- loading and the list box ----

bool CSpeedCurveInspectorDialog::ReloadTemplates() {
  // The list is emptied before the folder is known, so a false return leaves no templates. Rows
  // and folders are not rebuilt here: they still hold the old indices until RebuildTemplateList
  // has run.
  m_templates.templates.clear();
  const std::wstring folder = GetTemplateLibraryFolder();
  m_templates.libraryFolder = folder;
  if (folder.empty()) return false;
  EnsureDirectoryExists(folder);
  ScanTemplateFolder(folder, m_templates.templates);
  // Scanning and sorting can give a template a different index. An index from before a reload must
  // not be used after it; paths are what carry over.
  SortTemplates(m_templates.templates);
  return true;
}

// Reloads from disk and finds the selected template again by its path, since its index may have
// moved. If the path is gone, the selection is whatever NormalizeSelection makes of the old index.
void CSpeedCurveInspectorDialog::ReloadTemplatesKeepSelection() {
  std::wstring path;
  // Copied out before ReloadTemplates clears the vector that holds it.
  if (m_templates.IsTemplate(m_templates.selected)) path = m_templates.templates[(size_t)m_templates.selected].path;
  ReloadTemplates();
  RebuildTemplateList();
  if (const int found = m_templates.FindByPath(path); found >= 0) SelectTemplate(found);
  if (::IsWindow(m_templateList.m_hWnd)) m_templateList.Invalidate(FALSE);
}

// Names and view settings are copied into the model before BuildTree. A change to m_groupByFolder
// therefore has to be followed by this call, as the context menu does, to reach the rows.
void CSpeedCurveInspectorDialog::RebuildTemplateList() {
  m_templates.rootName = Tr(L"speedcurve.templates.root", L"Root").Array();
  m_templates.fallbackFolderName = Tr(L"speedcurve.templates.folder.fallback", L"Folder").Array();
  m_templates.groupByFolder = m_groupByFolder;
  m_templates.columns = m_templateColumns;
  m_templates.BuildTree();
  FillTemplateList();
}

// Adds one item per model row, in the same order. Painting and hit tests use the item's index
// directly as the row index, so the two must stay in step. The strings are empty because
// DrawTemplateRow paints the content.
void CSpeedCurveInspectorDialog::FillTemplateList() {
  if (!::IsWindow(m_templateList.m_hWnd)) return;
  // Painting is held back while the list is refilled and must be switched on again before the
  // Invalidate below.
  m_templateList.SetRedraw(FALSE);
  m_templateList.ResetContent();
  for (size_t row = 0; row < m_templates.rows.size(); ++row) {
    const int item = m_templateList.AddString(L"");
    if (item >= 0) m_templateList.SetItemData(item, static_cast<DWORD_PTR>(row));
  }
  m_templateList.SetRedraw(TRUE);
  m_templateList.Invalidate();
  // ResetContent dropped the list box's selection, so it is set again from the model.
  SelectTemplate(m_templates.selected);
}

// The model is updated first and even without a window; the list box only follows. Callers may
// pass an index that is out of date, because NormalizeSelection has the last word on it.
void CSpeedCurveInspectorDialog::SelectTemplate(int index) {
  m_templates.selected = m_templates.NormalizeSelection(index);
  if (!::IsWindow(m_templateList.m_hWnd)) return;
  // While the guard is set OnTemplateSelChange returns at once, so a notification raised during
  // SetCurSel cannot change the selection again.
  if (!m_templateSelectionGuard) {
    m_templateSelectionGuard = true;
    m_templateList.SetCurSel(m_templates.RowOfSelected());
    m_templateSelectionGuard = false;
  }
  // Two cards can share one row. Moving between them leaves the list box's current row as it was,
  // so the repaint with the new frame has to be asked for.
  m_templateList.Invalidate(FALSE);
}

// Keys are prepared in a separate vector, so a template that cannot be applied leaves the current
// curve untouched. OnCurveEdited runs only after the new keys are in place.
bool CSpeedCurveInspectorDialog::ApplyTemplate(int index) {
  if (!m_templates.IsTemplate(index)) return false;
  std::vector<SpeedCurveKey> keys;
  if (!PrepareTemplateKeysForApply(m_templates.templates[(size_t)index].keys, keys)) return false;
  m_keys.Assign(std::move(keys), 0);
  OnCurveEdited();
  return true;
}

// ---- library operations ----

bool CSpeedCurveInspectorDialog::OverwriteTemplateFromCurve(int index) {
  // A curve with fewer than two keys has no segment and is not written over a template.
  if (!m_templates.IsTemplate(index) || m_keys.GetKeyCount() < 2) return false;
  SpeedCurveTemplate& tmpl = m_templates.templates[(size_t)index];
  if (tmpl.path.empty()) return false;
  // The change is made on a copy, so a failed write leaves the template in memory as it was. On
  // success the reload reads the file back; it also clears the vector tmpl refers to, so tmpl must
  // not be used after it.
  SpeedCurveTemplate changed = tmpl;
  changed.keys = m_keys.Keys();
  if (!WriteTemplateFile(changed.path, changed)) return false;
  ReloadTemplatesKeepSelection();
  return true;
}

bool CSpeedCurveInspectorDialog::DeleteTemplate(int index) {
  if (!m_templates.IsTemplate(index) || m_templates.templates[(size_t)index].path.empty()) return false;
  // A copy, because the message box runs its own message loop and the reload below clears the
  // vector.
  const SpeedCurveTemplate tmpl = m_templates.templates[(size_t)index];
  const ON_wString text =
      TrFormat(L"speedcurve.templates.msg.delete_confirm_fmt", L"Delete template \"%s\"?", tmpl.name.c_str());
  if (MessageBox(text.Array(), Tr(L"speedcurve.templates.title", L"Template Library").Array(),
                 MB_ICONQUESTION | MB_YESNO) != IDYES)
    return false;
  // The file is deleted outright and does not go to the Recycle Bin, so the question above is the
  // last chance to stop. If the deletion fails the list stays as it is.
  if (!::DeleteFileW(tmpl.path.c_str())) return false;
  ReloadTemplatesKeepSelection();
  return true;
}

// Asks for a name until one is entered or the prompt is cancelled, then has the file renamed and
// reloads the library. The template's file changes only in RenameTemplateFile, so cancelling has
// no effect on it.
bool CSpeedCurveInspectorDialog::RenameTemplate(int index) {
  if (!m_templates.IsTemplate(index) || m_templates.templates[(size_t)index].path.empty()) return false;
  const SpeedCurveTemplate tmpl = m_templates.templates[(size_t)index];
  std::wstring text = TrimmedText(tmpl.name);
  AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the prompt's template is the plug-in's
  if (text.empty()) text = L"template";
  // An entry of only white space is trimmed to nothing, brings up the warning and opens the prompt
  // again, this time empty. Cancel is the only other way out.
  for (;;) {
    CTextInputDialog prompt(Tr(L"speedcurve.templates.rename_dialog.title", L"Rename template").Array(),
                            Tr(L"speedcurve.templates.rename_dialog.label_name", L"Name").Array(), text.c_str(), this);
    if (prompt.DoModal() != IDOK) return false;
    text = TrimmedText(prompt.GetText().Array());
    if (!text.empty()) break;
    MessageBox(Tr(L"speedcurve.templates.err.name_empty", L"Name cannot be empty.").Array(),
               Tr(L"speedcurve.templates.title", L"Template Library").Array(), MB_ICONWARNING | MB_OK);
  }
  std::wstring moved;
  if (!RenameTemplateFile(tmpl.path, text, GetTemplateLibraryFolder(), moved)) return false;
  // Nothing is reloaded when the path comes back the same. The comparison is case sensitive, so a
  // path that differs only in letter case counts as moved.
  if (moved != tmpl.path) {
    m_templates.templates[(size_t)index].path = moved;  // followed by its new path
    ReloadTemplatesKeepSelection();
  }
  return true;
}

void CSpeedCurveInspectorDialog::OpenTemplateLibraryFolder() {
  const std::wstring folder = GetTemplateLibraryFolder();
  if (!folder.empty()) ::ShellExecuteW(m_hWnd, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Takes an index into the model's folders, not a row. The rebuild renumbers the rows, so a row
// index taken before the call is out of date after it.
void CSpeedCurveInspectorDialog::ToggleTemplateFolder(int folder) {
  if (!m_templates.IsFolder(folder)) return;
  m_templates.ToggleFolder(folder);
  RebuildTemplateList();
}

void CSpeedCurveInspectorDialog::SetAllTemplateFoldersExpanded(bool expanded) {
  m_templates.SetAllFoldersExpanded(expanded);
  RebuildTemplateList();
}

void CSpeedCurveInspectorDialog::OnTemplatesToggle() { ToggleTemplatesPanel(); }

// Flips the open flag, then brings the caption, the list's visibility and the layout into line
// with it. Without a window the flag is left alone, so it cannot drift from what is shown.
void CSpeedCurveInspectorDialog::ToggleTemplatesPanel() {
  if (!HasWindow()) return;
  m_templatesOpen = !m_templatesOpen;
  // The arrow points down while the panel is open and right while it is closed, as on the folder
  // rows.
  const ON_wString caption =
      TrFormat(L"speedcurve.templates.toggle_fmt", L"Curve Templates %c", m_templatesOpen ? L'\u25BC' : L'\u25B6');
  // The button is reached through its member when that is attached to a window, else by its
  // control id.
  if (::IsWindow(m_templatesToggle.m_hWnd))
    m_templatesToggle.SetWindowText(caption.Array());
  else if (CWnd* toggle = GetDlgItem(kScTemplatesToggle))
    toggle->SetWindowText(caption.Array());
  if (::IsWindow(m_templateList.m_hWnd)) m_templateList.ShowWindow(m_templatesOpen ? SW_SHOW : SW_HIDE);
  CRect client;
  GetClientRect(&client);
  // Runs last, so the controls are laid out with the new flag and the list already shown or
  // hidden.
  LayoutControls(client.Width(), client.Height());
}

// ---- hit tests ----

// The screen point in the list's client coordinates; false outside the list.
bool CSpeedCurveInspectorDialog::ListClientPoint(CPoint screen, CPoint& client) const {
  if (!::IsWindow(m_templateList.m_hWnd)) return false;
  CRect window;
  m_templateList.GetWindowRect(&window);
  // ItemFromPoint returns the nearest item even for a point outside the list, so such points are
  // turned away first. client is left untouched in that case.
  if (!window.PtInRect(screen)) return false;
  client = screen;
  m_templateList.ScreenToClient(&client);
  return true;
}

int CSpeedCurveInspectorDialog::ListRowAtScreenPoint(CPoint point) const {
  CPoint client;
  if (!ListClientPoint(point, client)) return -1;
  BOOL outside = FALSE;
  const UINT item = m_templateList.ItemFromPoint(client, outside);
  // The space below the last row sets outside. The comparison with the row count covers an empty
  // list and a list box that does not match the model.
  return outside || item >= m_templates.rows.size() ? -1 : static_cast<int>(item);
}

int CSpeedCurveInspectorDialog::TemplateAtScreenPoint(CPoint point) const {
  CPoint client;
  return ListClientPoint(point, client) ? TemplateAtClientPoint(client) : -1;
}

// The list box can only tell the row. Which card of the row was hit depends on x and the client
// width, and the client width leaves out the scroll bar.
int CSpeedCurveInspectorDialog::TemplateAtClientPoint(CPoint point) const {
  if (!::IsWindow(m_templateList.m_hWnd)) return -1;
  BOOL outside = FALSE;
  const UINT item = m_templateList.ItemFromPoint(point, outside);
  if (outside) return -1;
  CRect client;
  m_templateList.GetClientRect(&client);
  return m_templates.TemplateInRowAt(static_cast<int>(item), point.x, client.Width());
}

// ---- notifications ----

void CSpeedCurveInspectorDialog::OnTemplateSelChange() {
  // Changes made by the code itself are ignored: m_updating and the guard of SelectTemplate both
  // end the handler here.
  if (m_updating || m_templateSelectionGuard || !::IsWindow(m_templateList.m_hWnd)) return;
  const int row = m_templateList.GetCurSel();
  if (row == LB_ERR) {
    m_templates.selected = -1;
    m_templateList.Invalidate(FALSE);
    return;
  }
  int tmpl = -1;
  if (m_templates.FolderOfRow(row) < 0) {
    // The row's own template is the starting point. In a row with two cards the list box cannot
    // tell them apart, so the card under the cursor, if there is one, replaces it.
    tmpl = m_templates.TemplateOfRow(row);
    // The position is in screen coordinates. The GET_X and GET_Y macros keep the sign, which
    // matters on monitors left of or above the primary one.
    const DWORD pos = ::GetMessagePos();
    if (const int under = TemplateAtScreenPoint(CPoint(GET_X_LPARAM(pos), GET_Y_LPARAM(pos))); under >= 0) tmpl = under;
  } else {
    // A folder row cannot be the selection. The previous template is selected again, which moves
    // the list box off the folder row; if there was none, the first template is taken.
    tmpl = m_templates.selected;
    if (tmpl < 0) {
      if (m_templates.templates.empty()) return;
      tmpl = 0;
    }
  }
  SelectTemplate(tmpl);
}

// What a double click does depends on where it lands: a folder row opens or closes, a visible name
// label starts a rename, and elsewhere on a template row the template is applied.
void CSpeedCurveInspectorDialog::OnTemplateDblClk() {
  if (!::IsWindow(m_templateList.m_hWnd)) return;
  const DWORD pos = ::GetMessagePos();
  const CPoint cursor(GET_X_LPARAM(pos), GET_Y_LPARAM(pos));
  const int row = ListRowAtScreenPoint(cursor);
  if (const int folder = m_templates.FolderOfRow(row); folder >= 0) {
    ToggleTemplateFolder(folder);
    return;
  }
  // The card under the cursor wins over the selected one.
  int tmpl = m_templates.selected;
  if (const int under = TemplateAtScreenPoint(cursor); under >= 0) tmpl = under;
  if (!m_templates.IsTemplate(tmpl)) return;
  if (m_templates.showNames && m_templates.TemplateOfRow(row) >= 0) {
    // The name label of the card under the cursor, as the drawing lays it out.
    CRect item;
    m_templateList.GetItemRect(row, &item);
    CRect client;
    m_templateList.GetClientRect(&client);
    CPoint local = cursor;
    m_templateList.ScreenToClient(&local);
    const TemplateListRow& r = m_templates.rows[(size_t)row];
    // Must give the same number of columns as DrawTemplateRow, or the label tested here would not
    // be the one on screen. A row with a single card uses the full width.
    const int cols = m_templateColumns < 2 || r.count < 2 ? 1 : 2;
    const TemplateRect content =
        TemplateRowContent(TemplateRect{item.left, item.top, item.right, item.bottom}, r.depth);
    const int indent = content.left - item.left;
    int column = 0;
    // The split lies halfway across the space right of the indent. With a client width of 300 and
    // an indent of 20 it is at 20 + 140 = 160, so x = 170 is in the second card.
    if (cols == 2) column = local.x >= indent + std::max(1, client.Width() - indent) / 2 ? 1 : 0;
    column = std::min(column, r.count - 1);
    const TemplateRect name = TemplateNameRect(TemplateCardInner(TemplateCardRect(content, cols, column)));
    if (name.Contains(local.x, local.y)) {
      // Renaming ends the handler here, so a double click on the label does not also apply the
      // template.
      RenameTemplate(tmpl);
      return;
    }
  }
  SelectTemplate(tmpl);
  ApplyTemplate(tmpl);
}

// Folder rows and card rows get the same height, since the item's number is not looked at. A
// setting of 12 becomes 28 and one of 500 becomes 200.
void CSpeedCurveInspectorDialog::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item) {
  if (id == kScTemplateList && item) {
    item->itemHeight = static_cast<UINT>(std::clamp(m_templateItemHeight, 28, 200));
    return;
  }
  CInspectorPageStandIn::OnMeasureItem(id, item);
}

void CSpeedCurveInspectorDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  // Subtracting the first card's id turns the control id into a variant index from 0, so the card
  // ids must be consecutive.
  if (item && item->CtlType == ODT_BUTTON && id >= kScAiCard1 && id <= kScAiCard3) {
    DrawAiVariantCard(id - kScAiCard1, item);
    return;
  }
  if (item && item->CtlType == ODT_LISTBOX && item->hwndItem == m_templateList.m_hWnd) {
    DrawTemplateRow(item);
    return;
  }
  CInspectorPageStandIn::OnDrawItem(id, item);
}

// Paints one row: a folder bar with plain GDI, or one or two cards whose thumbnails use GDI+. The
// list box's selected state is not consulted; selection shows only in the card's frame and curve
// colour, taken from the model.
void CSpeedCurveInspectorDialog::DrawTemplateRow(LPDRAWITEMSTRUCT item) {
  const int row = static_cast<int>(item->itemID);
  // An item id of -1 means there is no item, as when an empty list gets the focus. IsRow turns
  // away items the model has no row for.
  if (item->itemID == static_cast<UINT>(-1) || !m_templates.IsRow(row)) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  if (!dc) return;
  COLORREF bg, text;
  GetListColors(&m_templateList, dc, bg, text);
  const bool dark = IsDarkColor(bg);
  // A parent may report a dark field and still leave the text dark. Black text on RGB(40, 40, 40)
  // is replaced by RGB(230, 230, 230), and light text on a light field by near black.
  if (dark && IsDarkColor(text)) text = RGB(230, 230, 230);
  if (!dark && !IsDarkColor(text)) text = RGB(20, 20, 20);
  // Shades are derived from the field colour, lighter on a dark theme and darker on a light one,
  // so they stand out on both.
  const COLORREF thumbBg = ShiftColor(bg, dark ? 10 : -8);
  const COLORREF folderFill = ShiftColor(bg, dark ? 18 : -12);
  const COLORREF folderLine = dark ? ShiftColor(bg, 35) : RGB(200, 200, 200);
  const COLORREF cardFrame = dark ? RGB(110, 110, 110) : RGB(90, 90, 90);
  const CRect itemRect(item->rcItem);
  // The whole item is painted, indent included, so nothing of an earlier selection or layout stays
  // behind.
  dc->FillSolidRect(&itemRect, bg);
  const TemplateListRow& r = m_templates.rows[(size_t)row];
  // OnTemplateDblClk calls the same layout helpers with the same depth; a change to the geometry
  // here has to be made there too.
  const TemplateRect E =
      TemplateRowContent(TemplateRect{itemRect.left, itemRect.top, itemRect.right, itemRect.bottom}, r.depth);
  // Both ways out below, the folder branch and the end of the cards, must restore this state.
  const int savedDc = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(text);
  if (r.isFolder) {
    if (m_templates.IsFolder(r.folder)) {
      const TemplateFolderNode& folder = m_templates.folders[(size_t)r.folder];
      const CRect content(E.left, E.top, E.right, E.bottom);
      dc->FillSolidRect(&content, folderFill);
      CPen line(PS_SOLID, 1, folderLine);
      CPen* oldPen = dc->SelectObject(&line);
      dc->MoveTo(E.left, E.bottom - 1);
      dc->LineTo(E.right, E.bottom - 1);
      // The pen has to leave the DC before its destructor runs at the end of this block, as GDI
      // does not delete a selected pen.
      dc->SelectObject(oldPen);
      std::wstring name = TrimmedText(folder.displayName);
      if (name.empty()) name = Tr(L"speedcurve.templates.folder.fallback", L"Folder").Array();
      const wchar_t arrow = folder.expanded ? L'\u25BC' : L'\u25B6';
      // An expanded folder named Ease with 3 templates reads as the down arrow followed by Ease
      // (3). A total of zero shows no brackets.
      const std::wstring label = folder.totalTemplates > 0 ? std::wstring(1, arrow) + L" " + name + L" (" +
                                                                 std::to_wstring(folder.totalTemplates) + L")"
                                                           : std::wstring(1, arrow) + L" " + name;
      CRect box(E.left + 6, E.top + 2, E.right - 6, E.bottom - 2);
      dc->DrawText(label.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    dc->RestoreDC(savedDc);
    return;
  }
  // GDI+ must be running before DrawTemplateThumbnail creates its Graphics object. Folder rows
  // have returned by now and do not need it.
  EnsureGdiplus();
  const int cols = m_templateColumns >= 2 && r.count >= 2 ? 2 : 1;
  for (int c = 0; c < cols; ++c) {
    const int index = r.items[c];
    if (!m_templates.IsTemplate(index)) continue;
    const SpeedCurveTemplate& tmpl = m_templates.templates[(size_t)index];
    const TemplateRect K = TemplateCardRect(E, cols, c);
    const bool selected = index == m_templates.selected;
    CPen framePen(PS_SOLID, selected ? 2 : 1, selected ? kTemplateSelectionColor : cardFrame);
    CPen* oldPen = dc->SelectObject(&framePen);
    // The null brush makes Rectangle draw just the frame and leaves the field colour inside.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(K.left, K.top, K.right, K.bottom);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    const TemplateRect F = TemplateCardInner(K);
    // The thumbnail starts with the whole inside of the card and gives up the label's strip only
    // when names are shown.
    TemplateRect T = F;
    if (m_templates.showNames) {
      const TemplateRect L = TemplateNameRect(F);
      // In a very narrow label the text is dropped, but its strip is still taken from the
      // thumbnail below.
      if (L.Width() > 18) {
        // A grouped template sits under its folder's row, so its bare name is enough. In the flat
        // list the model supplies the text.
        const std::wstring name = m_groupByFolder ? tmpl.name : m_templates.DisplayText(index);
        CRect box(L.left, L.top, L.right, L.bottom);
        dc->DrawText(name.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      }
      // Limited to the right edge so the width cannot turn negative on a narrow card; the size
      // check below then skips the thumbnail.
      T.left = std::min(L.right + 8, F.right);
    }
    if (T.Width() < 10 || T.Height() < 10) continue;
    DrawTemplateThumbnail(item->hDC, T, tmpl.keys, dark, selected, thumbBg);
  }
  dc->RestoreDC(savedDc);
}

void CSpeedCurveInspectorDialog::DrawAiVariantCard(int index, LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  if (!dc) return;
  const CRect R(item->rcItem);
  const bool selected = index == m_ai.selectedVariant;
  // There may be fewer variants than cards. A card without a curve still gets its frame and title.
  const bool hasCurve = index < (int)m_ai.variants.size() && !m_ai.variants[(size_t)index].keys.empty();
  // The cards keep the system window colours, not the theme's.
  dc->FillSolidRect(&R, ::GetSysColor(COLOR_WINDOW));
  CBrush frame(selected ? RGB(0, 160, 90) : RGB(180, 180, 180));
  dc->FrameRect(&R, &frame);
  const CRect inner(R.left + 6, R.top + 6, R.right - 6, R.bottom - 6);
  // The title takes the bottom 16 pixels of the card and the curve the rest, less a gap of 4.
  CRect title(inner.left, inner.bottom - 16, inner.right, inner.bottom);
  const CRect C(inner.left, inner.top, inner.right, title.top - 4);
  EnsureGdiplus();
  if (hasCurve && C.Width() > 4 && C.Height() > 4) {
    // Works on a sorted copy, since SegmentControls needs rising times and the variant itself must
    // keep its order. The stable sort leaves keys with equal times in their given sequence.
    std::vector<SpeedCurveKey> keys = m_ai.variants[(size_t)index].keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SpeedCurveKey& a, const SpeedCurveKey& b) { return a.t < b.t; });
    // Both axes are fixed at 0..1, unlike in the template thumbnails, so the cards can be compared
    // with each other. Overshoot is flattened at the edge, handles included.
    auto X = [&](double t) { return static_cast<Gdiplus::REAL>(C.left + std::clamp(t, 0.0, 1.0) * C.Width()); };
    auto Y = [&](double v) { return static_cast<Gdiplus::REAL>(C.bottom - std::clamp(v, 0.0, 1.0) * C.Height()); };
    Gdiplus::Graphics g(item->hDC);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    Gdiplus::Pen pen(selected ? Gdiplus::Color(255, 0, 170, 70) : Gdiplus::Color(255, 0, 120, 255), 2.0f);
    Gdiplus::GraphicsPath path;
    // Opens the figure at the first key. Each Bézier added later joins on to the end of the path,
    // so the curve stays in one piece even where a segment is skipped.
    path.AddLine(X(keys.front().t), Y(keys.front().value), X(keys.front().t), Y(keys.front().value));
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      const SpeedCurveKey &a = keys[i], &b = keys[i + 1];
      // Written as a negated comparison so that a NaN difference is skipped as well.
      if (!(b.t - a.t > 1e-12)) continue;
      double x1, y1, x2, y2;
      SegmentControls(a, b, x1, y1, x2, y2);
      path.AddBezier(X(a.t), Y(a.value), X(x1), Y(y1), X(x2), Y(y2), X(b.t), Y(b.value));
    }
    g.DrawPath(&pen, &path);
  }
  std::wstring text =
      index < (int)m_ai.variants.size() ? AiVariantCardTitle(m_ai.variants[(size_t)index].analysis) : L"";
  // Covers a card without a variant and an analysis that yields no title. The number counts from
  // 1, so index 0 reads Variant 1.
  if (text.empty()) text = TrFormat(L"speedcurve.ai.variant_title_fmt", L"Variant %d", index + 1).Array();
  const int savedDc = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
  // The font is not selected back by hand; RestoreDC below undoes it together with the colours.
  if (m_smallFont.GetSafeHandle()) dc->SelectObject(&m_smallFont);
  dc->DrawText(text.c_str(), -1, &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
  dc->RestoreDC(savedDc);
}

// ---- context menu ----

void CSpeedCurveInspectorDialog::ShowTemplateListMenu(CPoint point) {
  // A context menu opened from the keyboard arrives with the point (-1, -1). It is moved into the
  // current row, 10 pixels from its left edge and halfway down, or to the list's corner when no
  // row is current. The hit tests below then work as they do for a mouse click.
  if (point.x == -1 && point.y == -1) {
    const int current = m_templateList.GetCurSel();
    if (current != LB_ERR) {
      CRect item;
      if (m_templateList.GetItemRect(current, &item) != LB_ERR) {
        point = CPoint(item.left + 10, item.top + item.Height() / 2);
        m_templateList.ClientToScreen(&point);
      }
    } else {
      CRect window;
      m_templateList.GetWindowRect(&window);
      point = window.TopLeft();
    }
  }
  const int row = ListRowAtScreenPoint(point);
  const int folder = m_templates.FolderOfRow(row);
  const int tmpl = TemplateAtScreenPoint(point);
  // A right click selects the card it hits, so the highlighted card is the one the commands act
  // on.
  if (tmpl >= 0) SelectTemplate(tmpl);
  const bool onTemplate = m_templates.IsTemplate(tmpl);
  const bool onFolder = m_templates.IsFolder(folder);
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  auto add = [&](int id, const wchar_t* key, const wchar_t* english, bool enabled = true, bool checked = false) {
    menu.AppendMenu(MF_STRING | (enabled ? 0u : MF_GRAYED) | (checked ? MF_CHECKED : 0u), id, Tr(key, english).Array());
  };
  if (onFolder) {
    const bool expanded = m_templates.folders[(size_t)folder].expanded;
    add(kTemplateMenuToggleFolder,
        expanded ? L"speedcurve.templates.menu.folder.collapse" : L"speedcurve.templates.menu.folder.expand",
        expanded ? L"Collapse" : L"Expand");
    add(kTemplateMenuExpandAll, L"speedcurve.templates.menu.folders.expand_all", L"Expand all");
    add(kTemplateMenuCollapseAll, L"speedcurve.templates.menu.folders.collapse_all", L"Collapse all");
    menu.AppendMenu(MF_SEPARATOR);
    add(kTemplateMenuOpenFolder, L"speedcurve.templates.menu.folder.open_this", L"Open this folder");
    menu.AppendMenu(MF_SEPARATOR);
    add(kTemplateMenuImport, L"speedcurve.templates.menu.import", L"Import...");
  } else {
    // Off a template these commands stay visible but greyed, while import remains available.
    add(kTemplateMenuApply, L"speedcurve.templates.menu.apply", L"Apply", onTemplate);
    add(kTemplateMenuOverwrite, L"speedcurve.templates.menu.overwrite_from_curve", L"Overwrite from current curve",
        onTemplate);
    add(kTemplateMenuRename, L"speedcurve.templates.menu.rename", L"Rename", onTemplate);
    add(kTemplateMenuDelete, L"speedcurve.templates.menu.delete", L"Delete", onTemplate);
    menu.AppendMenu(MF_SEPARATOR);
    add(kTemplateMenuImport, L"speedcurve.templates.menu.import", L"Import...");
    add(kTemplateMenuExport, L"speedcurve.templates.menu.export", L"Export...", onTemplate);
  }
  add(kTemplateMenuRefresh, L"speedcurve.templates.menu.refresh", L"Refresh (reload library)");
  add(kTemplateMenuOpenLibrary, L"speedcurve.templates.menu.open_library_folder", L"Open templates library folder");
  menu.AppendMenu(MF_SEPARATOR);
  add(kTemplateMenuGroup, L"speedcurve.templates.menu.group_by_folder", L"Group by folder", true, m_groupByFolder);
  add(kTemplateMenuShowNames, L"speedcurve.templates.menu.show_names", L"Show names", true, m_templates.showNames);
  // TPM_RETURNCMD hands the chosen id back here instead of sending a WM_COMMAND. Dismissing the
  // menu gives 0, which ends in the default case.
  const int command = static_cast<int>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
  menu.DestroyMenu();
  switch (command) {
    case kTemplateMenuApply:
      if (onTemplate) ApplyTemplate(tmpl);
      break;
    case kTemplateMenuOverwrite:
      if (onTemplate) OverwriteTemplateFromCurve(tmpl);
      break;
    case kTemplateMenuRename:
      if (onTemplate) RenameTemplate(tmpl);
      break;
    case kTemplateMenuDelete:
      if (onTemplate) DeleteTemplate(tmpl);
      break;
    case kTemplateMenuRefresh: ReloadTemplatesKeepSelection(); break;
    case kTemplateMenuOpenLibrary: OpenTemplateLibraryFolder(); break;
    case kTemplateMenuShowNames:
      // Names change only how the rows are painted, so a repaint is enough. Grouping changes the
      // rows themselves and needs the rebuild.
      m_templates.showNames = !m_templates.showNames;
      // Forgets the last hovered item, so the next card under the mouse counts as new and gets its
      // tooltip text.
      m_templateTooltipKey = -1;
      m_templateList.Invalidate();
      break;
    case kTemplateMenuGroup:
      m_groupByFolder = !m_groupByFolder;
      RebuildTemplateList();
      break;
    case kTemplateMenuToggleFolder:
      if (onFolder) ToggleTemplateFolder(folder);
      break;
    case kTemplateMenuExpandAll: SetAllTemplateFoldersExpanded(true); break;
    case kTemplateMenuCollapseAll: SetAllTemplateFoldersExpanded(false); break;
    case kTemplateMenuOpenFolder:
      if (onFolder) {
        std::wstring path = GetTemplateLibraryFolder();
        if (path.empty()) break;
        // The folder's path is relative to the library. A separator is added only when the library
        // path does not already end in one.
        if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
        path += m_templates.folders[(size_t)folder].path;
        ::ShellExecuteW(m_hWnd, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      break;
    // The row decides where the imported file goes; -1 stands for a kind that was not hit.
    case kTemplateMenuImport: ImportTemplateFile(onFolder ? folder : -1, onTemplate ? tmpl : -1); break;
    case kTemplateMenuExport:
      if (onTemplate) ExportTemplateFile(tmpl);
      break;
    default: break;
  }
}

void CSpeedCurveInspectorDialog::ImportTemplateFile(int folder, int tmpl) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const std::wstring library = GetTemplateLibraryFolder();
  // The target is the folder that was hit, else the folder of the template that was hit, else the
  // library itself. A folder with an empty path also means the library itself.
  std::wstring target = library;
  if (m_templates.IsFolder(folder)) {
    if (!m_templates.folders[(size_t)folder].path.empty())
      target = library + (library.empty() || library.back() == L'\\' || library.back() == L'/' ? L"" : L"\\") +
               m_templates.folders[(size_t)folder].path;
  } else if (m_templates.IsTemplate(tmpl)) {
    if (const std::wstring own = TemplateFolderOfPath(m_templates.templates[(size_t)tmpl].path); !own.empty())
      target = own;
  }
  CFileDialog dialog(TRUE, L"tmncurve", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     L"Speed Curve Template (*.tmncurve)|*.tmncurve|All Files (*.*)|*.*||", this);
  // The dialog keeps only the pointer, so library must live until DoModal has returned.
  if (!library.empty()) dialog.m_ofn.lpstrInitialDir = library.c_str();
  if (dialog.DoModal() != IDOK) return;
  SpeedCurveTemplate imported;
  bool tooManyKeys = false;
  // A template needs at least two keys. Too many keys is the one failure that brings up a message;
  // the others just end the import.
  if (!ReadTemplateFile(dialog.GetPathName().Array(), imported, &tooManyKeys) || imported.keys.size() < 2) {
    if (tooManyKeys) ShowTooManyKeysMessage();
    return;
  }
  // The name comes from the chosen file and replaces any name read from its content: ease.tmncurve
  // is imported as ease.
  imported.name = dialog.GetFileTitle().Array();
  if (!SaveTemplateToFolder(imported, target)) return;
  ReloadTemplatesKeepSelection();
  // Looked up by path because the reload has sorted the list again; the imported template then
  // becomes the selection.
  if (const int stored = m_templates.FindByPath(imported.path); stored >= 0) SelectTemplate(stored);
}

void CSpeedCurveInspectorDialog::ExportTemplateFile(int tmpl) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!m_templates.IsTemplate(tmpl)) return;
  // A copy, so the template written is the one chosen even if the list is reloaded while the
  // dialog is open.
  const SpeedCurveTemplate exported = m_templates.templates[(size_t)tmpl];
  std::wstring fileName = TrimmedText(exported.name);
  if (fileName.empty()) fileName = L"template";
  fileName += kTemplateFileExtension;
  const std::wstring library = GetTemplateLibraryFolder();
  CFileDialog dialog(FALSE, L"tmncurve", fileName.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     L"Speed Curve Template (*.tmncurve)|*.tmncurve||", this);
  if (!library.empty()) dialog.m_ofn.lpstrInitialDir = library.c_str();
  if (dialog.DoModal() != IDOK) return;
  WriteTemplateFile(dialog.GetPathName().Array(), exported);  // a failed export shows nothing
}

// ---- hover tooltip while names are hidden ----

void CSpeedCurveInspectorDialog::RelayTemplateTooltip(const MSG* msg) {
  // Keeps the tooltip's text in step with what the mouse is over. It sets the text only and does
  // not pass msg on to the tooltip control.
  if (!msg || !::IsWindow(m_tooltip.m_hWnd)) return;
  const bool forList = ::IsWindow(m_templateList.m_hWnd) && msg->hwnd == m_templateList.m_hWnd;
  if (forList && !m_templates.showNames) {
    // Other messages for the list leave the current text as it is.
    if (msg->message != WM_MOUSEMOVE) return;
    // The key identifies the hovered item: -1 for nothing, 0 and up for a template, -2 and down
    // for a folder.
    int key = -1;
    std::wstring text;
    const CPoint point(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
    if (const int t = TemplateAtClientPoint(point); m_templates.IsTemplate(t)) {
      key = t;
      text = m_templates.DisplayText(t);
    } else {
      BOOL outside = FALSE;
      const UINT item = m_templateList.ItemFromPoint(point, outside);
      if (const int folder = outside ? -1 : m_templates.FolderOfRow(static_cast<int>(item)); folder >= 0) {
        // Shifted by 2 to stay clear of -1 and of the template indices: folder 0 becomes -2 and
        // folder 3 becomes -5.
        key = -folder - 2;
        // The path tells apart folders that share a name. Where the path is empty the display name
        // is used.
        text = TrimmedText(m_templates.folders[(size_t)folder].path);
        if (text.empty()) text = m_templates.folders[(size_t)folder].displayName;
      }
    }
    // Acts only when the hovered item changes. Updating on every mouse move would keep popping the
    // tip down while the mouse stays on one card.
    if (key != m_templateTooltipKey) {
      m_templateTooltipKey = key;
      m_tooltip.UpdateTipText(text.c_str(), &m_templateList);
      m_tooltip.Pop();
    }
    return;
  }
  // The mouse is over another window now, so the list's text is cleared once; with the key back at
  // -1 further messages do nothing here.
  if (!forList && m_templateTooltipKey != -1) {
    m_templateTooltipKey = -1;
    m_tooltip.UpdateTipText(L"", &m_templateList);
    m_tooltip.Pop();
  }
}
