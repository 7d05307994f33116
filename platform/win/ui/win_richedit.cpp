// The rich edit control and the progress bar.
#include "win_richedit.h"

#include <algorithm>

#include "win_clock.h"
#include "win_controls.h"
#include "win_gdi.h"
#include "win_window_internal.h"

namespace vorlane::win::detail {
namespace {

// Implements the window procedures of a rich edit and a progress bar, with each window's state
// kept in the control data of its Window record. Messages change that state and invalidate the
// window, and WM_PAINT draws from it. Rich edit text enters through AppendRun as styled runs;
// PaintRuns cuts the runs into paragraphs, wraps these into lines and draws them piece by piece. A
// flat copy of the text also goes to DefWindowProcW, so runs and window text have to be changed
// together. The two query functions at the end read the same state without creating it.
template <class T>
T* RichDataOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  // The state is made on the first message that reaches the window, so no creation handler is
  // needed.
  if (!w->control) w->control = std::make_unique<T>();
  // The checked cast gives null when the window already carries another control's data; the
  // procedures then fall back to DefWindowProcW.
  return dynamic_cast<T*>(w->control.get());
}

// ---- rich edit ----

struct RichEditData : ControlData {
  std::vector<RichEditRun> runs;
  RichEditRun format;  // of the next insertion (no text)
  COLORREF background = 0;
  bool ownBackground = false;
};

// Drops the styles and keeps only the characters, in run order; this is the form handed to
// DefWindowProcW as the window's text.
std::wstring JoinedText(const RichEditData& d) {
  std::wstring text;
  for (const RichEditRun& r : d.runs) text += r.text;
  return text;
}

// Adds text at the end in the current insertion format. When the last run has the same format the
// text is merged into it: "ab" then "cd" with nothing changed in between gives one run "abcd",
// while a switch to bold in between gives two.
void AppendRun(RichEditData& d, const std::wstring& text) {
  if (text.empty()) return;
  RichEditRun run = d.format;
  run.text = text;
  RichEditRun* last = d.runs.empty() ? nullptr : &d.runs.back();
  // Compares the format fields of a run one by one. A field added to RichEditRun has to be added
  // here too, or text that differs only in that field would be merged and lose it.
  if (last && last->color == run.color && last->autoColor == run.autoColor && last->bold == run.bold &&
      last->alignment == run.alignment && last->hasBackColor == run.hasBackColor && last->backColor == run.backColor &&
      last->startIndent == run.startIndent && last->rightIndent == run.rightIndent)
    last->text += text;
  else
    d.runs.push_back(run);
}

// A stretch of text on one line together with the run that styles it. The pointer goes into
// RichEditData::runs, so pieces are valid only while that vector is left unchanged; they are built
// and dropped within one paint.
struct Piece {
  std::wstring text;
  const RichEditRun* run;
};
using Line = std::vector<Piece>;

// Width in pixels with the font now selected in the device context, so measuring and drawing have
// to use the same one.
int TextWidth(HDC hdc, const std::wstring& text) {
  SIZE s{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &s);
  return s.cx;
}

// Appends text of a run to a line, joining it to the last piece of the same run.
void Append(Line& line, const std::wstring& text, const RichEditRun* run) {
  if (text.empty()) return;
  // Runs are told apart by address, not by format.
  if (!line.empty() && line.back().run == run)
    line.back().text += text;
  else
    line.push_back({text, run});
}

// A paragraph broken into lines no wider than `width`, as a multiline rich
// edit without horizontal scrolling wraps it: after the last blank that
// fits, a word longer than the line broken where it reaches the edge.
std::vector<Line> WrapParagraph(HDC hdc, const Line& paragraph, int width) {
  // Starting with one line means that an empty paragraph still yields a line and takes up its
  // height.
  std::vector<Line> lines(1);
  int used = 0;
  for (const Piece& p : paragraph) {
    size_t start = 0;
    while (start < p.text.size()) {
      // A word and the blanks after it.
      size_t wordEnd = p.text.find(L' ', start);
      // If the text starts with blanks, the word is empty and only the blanks are consumed, so
      // each pass still moves `start` forward.
      if (wordEnd == std::wstring::npos) wordEnd = p.text.size();
      size_t end = p.text.find_first_not_of(L' ', wordEnd);
      if (end == std::wstring::npos) end = p.text.size();
      std::wstring word = p.text.substr(start, wordEnd - start);
      const std::wstring blanks = p.text.substr(wordEnd, end - wordEnd);
      // Only the word is measured, not the blanks after it, so blanks may hang over the edge
      // without forcing a break. With 10 px characters and a width of 40, "ab cdef" has used 30
      // after "ab "; "cdef" would reach 70 and moves to the next line.
      if (used > 0 && used + TextWidth(hdc, word) > width) {
        lines.emplace_back();
        used = 0;
      }
      // A word wider than a whole line goes as far as the edge and goes on below.
      while (!word.empty() && used == 0 && TextWidth(hdc, word) > width) {
        // At least one character is taken per round, so the loop ends even when a single character
        // is wider than the line. With 10 px characters and a width of 40, "abcdefghij" becomes
        // "abcd", "efgh" and "ij".
        size_t fit = 1;
        while (fit < word.size() && TextWidth(hdc, word.substr(0, fit + 1)) <= width) ++fit;
        Append(lines.back(), word.substr(0, fit), p.run);
        word.erase(0, fit);
        lines.emplace_back();
      }
      Append(lines.back(), word + blanks, p.run);
      // The blanks count as used here, since the next word starts after them.
      used += TextWidth(hdc, word + blanks);
      start = end;
    }
  }
  return lines;
}

// Lines of the text, each drawn in the runs' colours and the paragraph's
// alignment; without horizontal scrolling a multiline control wraps them.
void PaintRuns(HWND hwnd, HDC hdc, const RichEditData& d) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Asked for before the text colour is read below, so that a colour set in the device context by
  // this call is the one automatic runs get.
  const HBRUSH back = ControlColor(hwnd, hdc, WM_CTLCOLOREDIT);
  // A colour from EM_SETBKGNDCOLOR takes precedence over the control colour. This brush is created
  // here and so deleted here; `back` is only borrowed.
  if (d.ownBackground) {
    const HBRUSH own = CreateSolidBrush(d.background);
    FillRect(hdc, &client, own);
    DeleteObject(own);
  } else if (back) {
    FillRect(hdc, &client, back);
  }
  // Has to be saved before the drawing loop, which overwrites the device context's text colour for
  // each piece.
  const COLORREF windowText = GetTextColor(hdc);
  // Otherwise TextOutW would fill behind the letters and cover the background and the runs' own
  // bands.
  SetBkMode(hdc, TRANSPARENT);
  SIZE line{};
  // One height serves all lines, including empty ones; the sample has a capital and a descender.
  GetTextExtentPoint32W(hdc, L"Ag", 2, &line);
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const bool wraps = (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  // Split the runs into paragraphs of pieces.
  std::vector<Line> paragraphs(1);
  // A run does not end a paragraph, only a newline does, so a paragraph can collect pieces of
  // several runs. "ab\r\ncd\n" gives three paragraphs: "ab", "cd" and an empty one.
  for (const RichEditRun& r : d.runs) {
    size_t start = 0;
    while (start <= r.text.size()) {
      const size_t end = r.text.find(L'\n', start);
      const size_t stop = end == std::wstring::npos ? r.text.size() : end;
      std::wstring piece = r.text.substr(start, stop - start);
      // The carriage return of a "\r\n" pair is dropped so that it is neither measured nor drawn.
      if (!piece.empty() && piece.back() == L'\r') piece.pop_back();
      if (!piece.empty()) paragraphs.back().push_back({piece, &r});
      if (end == std::wstring::npos) break;
      paragraphs.emplace_back();
      start = end + 1;
    }
  }
  int y = client.top + 2;
  for (const Line& paragraph : paragraphs) {
    WORD alignment = PFA_LEFT;
    LONG startIndent = 0, rightIndent = 0;
    // The last piece decides the paragraph's format when its runs disagree. An empty paragraph
    // keeps the defaults, which has no effect as nothing is drawn for it.
    for (const Piece& p : paragraph) {
      alignment = p.run->alignment;
      startIndent = p.run->startIndent;
      rightIndent = p.run->rightIndent;
    }
    // Indents are in twips: 15 to a pixel at 96 dots per inch.
    const int left = client.left + 2 + static_cast<int>(startIndent / 15);
    const int right = client.right - 2 - static_cast<int>(rightIndent / 15);
    // When the indents leave no room, the paragraph stays on one line instead of being wrapped to
    // a width of zero or less.
    const std::vector<Line> lines =
        wraps && right > left ? WrapParagraph(hdc, paragraph, right - left) : std::vector<Line>{paragraph};
    for (const Line& pieces : lines) {
      // The whole line is measured first because right and centred alignment need its width before
      // the first piece is placed. With left 2, right 198 and a width of 96, a centred line starts
      // at 52.
      int width = 0;
      for (const Piece& p : pieces) width += TextWidth(hdc, p.text);
      int x = left;
      if (alignment == PFA_RIGHT) x = right - width;
      if (alignment == PFA_CENTER) x = (left + right - width) / 2;
      for (const Piece& p : pieces) {
        const int pieceWidth = TextWidth(hdc, p.text);
        // The band goes down before the text and covers just this piece, a full line high.
        if (p.run->hasBackColor) {
          const RECT band{x, y, x + pieceWidth, y + line.cy};
          const HBRUSH brush = CreateSolidBrush(p.run->backColor);
          FillRect(hdc, &band, brush);
          DeleteObject(brush);
        }
        SetTextColor(hdc, p.run->autoColor ? windowText : p.run->color);
        TextOutW(hdc, x, y, p.text.c_str(), static_cast<int>(p.text.size()));
        x += pieceWidth;
      }
      y += line.cy;
    }
  }
}

// ---- progress bar ----

struct ProgressData : ControlData {
  // `low` may be greater than `high`; the code that uses them orders them or works with signed
  // differences.
  int low = 0, high = 100, pos = 0;
  bool marquee = false;
  std::int64_t marqueeStart = 0;
  int marqueeStepMs = 30;
};

// Width in pixels of the moving block.
constexpr int kMarqueeBlock = 40;

}  // namespace

// Handles the messages that touch the runs or the insertion format itself and leaves the others to
// DefWindowProcW.
LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  RichEditData* d = RichDataOf<RichEditData>(hwnd);
  if (!d) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SETTEXT: {
      d->runs.clear();
      // The runs are cleared but the insertion format is not, so the new text takes the format set
      // last. Null text leaves the control empty.
      if (lParam) AppendRun(*d, reinterpret_cast<const wchar_t*>(lParam));
      DefWindowProcW(hwnd, message, wParam, reinterpret_cast<LPARAM>(JoinedText(*d).c_str()));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_REPLACESEL: {
      if (lParam) AppendRun(*d, reinterpret_cast<const wchar_t*>(lParam));
      const std::wstring text = JoinedText(*d);
      // Goes straight to DefWindowProcW: sending WM_SETTEXT to the window would enter the case
      // above and collapse the runs into one.
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_SETSEL:
    case EM_SCROLLCARET:
      return 0;  // insertions always append; the text is drawn from its start
    case EM_SETREADONLY: {
      const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
      // The constant is widened before it is inverted, so the mask keeps the upper bits of the
      // style value.
      SetWindowLongPtrW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
      return TRUE;
    }
    case EM_SETCHARFORMAT: {
      const auto* f = reinterpret_cast<const CHARFORMAT2W*>(lParam);
      if (!f) return FALSE;
      // Starts from the current format and changes only what dwMask names, so a call that sets
      // bold alone keeps the insertion colour.
      RichEditRun format = d->format;
      if (f->dwMask & CFM_COLOR) {
        format.autoColor = (f->dwEffects & CFE_AUTOCOLOR) != 0;
        format.color = f->crTextColor;
      }
      if (f->dwMask & CFM_BOLD) format.bold = (f->dwEffects & CFE_BOLD) != 0;
      if (f->dwMask & CFM_BACKCOLOR) {
        // The automatic flag means no background of its own, so its absence switches the band on.
        format.hasBackColor = (f->dwEffects & CFE_AUTOBACKCOLOR) == 0;
        format.backColor = f->crBackColor;
      }
      if (wParam & SCF_ALL) {
        for (RichEditRun& r : d->runs) {
          r.autoColor = format.autoColor;
          r.color = format.color;
          r.bold = format.bold;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      // The format applies to the next insertion whatever scope wParam names; existing runs change
      // only with SCF_ALL.
      d->format = format;
      return TRUE;
    }
    case EM_SETPARAFORMAT: {
      const auto* f = reinterpret_cast<const PARAFORMAT2*>(lParam);
      if (!f) return FALSE;
      // Only the insertion format changes, not the runs already there, so no repaint is needed.
      if (f->dwMask & PFM_ALIGNMENT) d->format.alignment = f->wAlignment;
      if (f->dwMask & PFM_STARTINDENT) d->format.startIndent = f->dxStartIndent;
      if (f->dwMask & PFM_RIGHTINDENT) d->format.rightIndent = f->dxRightIndent;
      return TRUE;
    }
    case EM_SETBKGNDCOLOR: {
      const COLORREF old = d->background;
      // A wParam of zero selects the colour in lParam; any other value goes back to the control
      // colour.
      d->ownBackground = wParam == 0;
      d->background = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case WM_GETDLGCODE:
      // Makes a dialog leave the arrow keys and characters to this control instead of using them
      // for navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      PaintRuns(hwnd, hdc, *d);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the erase as done, because PaintRuns fills the background; erasing here as well
      // would flicker.
      return 1;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Keeps `pos` inside the range on each change, so painting can rely on it.
LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressData* d = RichDataOf<ProgressData>(hwnd);
  if (!d) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case PBM_SETRANGE32: {
      // The old limits are packed as two 16-bit halves, so larger limits are cut in this return
      // value; PBM_GETRANGE gives them whole.
      const LRESULT old = MAKELPARAM(d->low, d->high);
      d->low = static_cast<int>(wParam);
      d->high = static_cast<int>(lParam);
      // std::clamp needs ordered bounds, hence the min and max for a reversed range. A position
      // outside the new range moves to its nearest end.
      d->pos = std::clamp(d->pos, std::min(d->low, d->high), std::max(d->low, d->high));
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE:
      return wParam ? d->low : d->high;
    case PBM_SETPOS: {
      const int old = d->pos;
      d->pos = std::clamp(static_cast<int>(wParam), std::min(d->low, d->high), std::max(d->low, d->high));
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETPOS:
      return d->pos;
    case PBM_SETMARQUEE:
      d->marquee = wParam != 0;
      // Each call restarts the block from the left edge, also when the marquee was already on. A
      // step time of zero keeps the former one.
      d->marqueeStart = HostClock::Now();
      if (lParam > 0) d->marqueeStepMs = static_cast<int>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      const HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
      FillRect(hdc, &client, back);
      DeleteObject(back);
      RECT bar = client;
      const int width = client.right - client.left;
      if (IsProgressMarqueeRunning(hwnd)) {
        // The block's place follows from the elapsed time, not from a counter, so missed paints do
        // not slow it down.
        const std::int64_t steps = (HostClock::Now() - d->marqueeStart) / std::max(1, d->marqueeStepMs);
        const int travel = width + kMarqueeBlock;
        // Runs from just outside the left edge to just outside the right one, then starts over.
        // Each step is 4 px: after 10 steps the block has moved 40 px and its left side meets the
        // client's edge.
        bar.left = client.left - kMarqueeBlock + static_cast<int>((steps * 4) % std::max(1, travel));
        bar.right = bar.left + kMarqueeBlock;
      } else {
        const int span = d->high - d->low;
        // A width of 200 with range 0 to 100 and position 25 fills 50 px. In a reversed range both
        // differences are negative and the quotient stays positive; an empty range draws no bar.
        bar.right = client.left + (span != 0 ? width * (d->pos - d->low) / span : 0);
      }
      const HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
      FillRect(hdc, &bar, fill);
      DeleteObject(fill);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace vorlane::win::detail

using namespace vorlane::win::detail;

// Returns a copy, so the caller may keep it while the control changes. Unlike RichDataOf it never
// attaches data to a window that has none.
std::vector<RichEditRun> GetRichEditRuns(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w || !w->control) return {};
  const auto* d = dynamic_cast<const RichEditData*>(w->control.get());
  return d ? d->runs : std::vector<RichEditRun>{};
}

// Needs both the style bit and the switch from PBM_SETMARQUEE; the paint code uses this same test
// to choose between block and position.
bool IsProgressMarqueeRunning(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w || !w->control || !(w->style & PBS_MARQUEE)) return false;
  const auto* d = dynamic_cast<const ProgressData*>(w->control.get());
  return d && d->marquee;
}
