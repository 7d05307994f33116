// Dialog templates and the dialog manager.
#include "win_dialog.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <map>

#include "win_clock.h"
#include "win_controls.h"
#include "win_error.h"
#include "win_gdi_internal.h"
#include "win_module.h"
#include "win_resource.h"
#include "win_trackbar.h"
#include "win_text.h"
#include "win_window_internal.h"

namespace vorlane::win {
namespace {

// ---- template text ----

constexpr size_t kMaxItems = 4096;
// The limit counts decoded characters, not source characters: a string of 65535 passes and the
// next character fails it.
constexpr size_t kMaxTextLength = 65535;

// One lexical unit. Names arrive upper-cased, strings arrive with their quotes and escapes
// resolved, and `number` is set only for Number. A default token is End, which is what the lexer
// hands out once the text is used up.
struct Token {
  enum Kind { End, Name, Number, String, Punct } kind = End;
  std::wstring text;
  long long number = 0;
  int line = 0;
};

// Scans template text one token at a time, with no look-back. After an error the position is left
// where scanning stopped, so a caller has to give up at the first failure, as the parser does.
class Lexer {
 public:
  explicit Lexer(std::wstring text) : m_text(std::move(text)) {}

  // Returns false only for malformed input, with `error` set. The end of the text is a success
  // that yields an End token, and asking again yields End again.
  bool Next(Token& token, std::wstring& error) {
    SkipBlanks();
    // Clearing the token first keeps the text or number of the previous one from leaking into this
    // one. The line is taken after the blanks are skipped, so it is the line on which the token
    // starts.
    token = Token{};
    token.line = m_line;
    if (m_pos >= m_text.size()) return true;
    const wchar_t c = m_text[m_pos];
    if (c == L'"') return ReadString(token, error);
    // A minus sign belongs to a number only when a digit follows it directly. A lone '-' falls
    // through to the unexpected-character error.
    if (std::iswdigit(c) || (c == L'-' && m_pos + 1 < m_text.size() && std::iswdigit(m_text[m_pos + 1])))
      return ReadNumber(token, error);
    if (std::iswalpha(c) || c == L'_' || c == L'#') {
      size_t end = m_pos + 1;
      while (end < m_text.size() && (std::iswalnum(m_text[end]) || m_text[end] == L'_' || m_text[end] == L'#')) ++end;
      token.kind = Token::Name;
      token.text = m_text.substr(m_pos, end - m_pos);
      // Upper-casing makes keywords and style names case-insensitive, because the parser and the
      // style table hold upper-case spellings only. It applies to a class name written without
      // quotes as well.
      for (wchar_t& ch : token.text) ch = static_cast<wchar_t>(std::towupper(ch));
      m_pos = end;
      return true;
    }
    if (c == L',' || c == L'|' || c == L'{' || c == L'}' || c == L'(' || c == L')') {
      token.kind = Token::Punct;
      token.text = std::wstring(1, c);
      ++m_pos;
      return true;
    }
    error = L"unexpected character '" + std::wstring(1, c) + L"'";
    return false;
  }

  int Line() const { return m_line; }

 private:
  // Steps over white space, a byte order mark and both comment forms. It is the place where lines
  // are counted, so every newline passed here has to raise m_line or later error messages point at
  // the wrong line.
  void SkipBlanks() {
    while (m_pos < m_text.size()) {
      const wchar_t c = m_text[m_pos];
      if (c == L'\n') {
        ++m_line;
        ++m_pos;
      } else if (c == L' ' || c == L'\t' || c == L'\r' || c == 0xFEFF) {
        ++m_pos;
      } else if (c == L'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'/') {
        while (m_pos < m_text.size() && m_text[m_pos] != L'\n') ++m_pos;
      } else if (c == L'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'*') {
        m_pos += 2;
        while (m_pos + 1 < m_text.size() && !(m_text[m_pos] == L'*' && m_text[m_pos + 1] == L'/')) {
          if (m_text[m_pos] == L'\n') ++m_line;
          ++m_pos;
        }
        // The clamp matters for a comment that never closes: the loop stops one character before
        // the end, and adding 2 would put the position past the text. Such a comment runs to the
        // end of the text.
        m_pos = std::min(m_text.size(), m_pos + 2);
      } else {
        break;
      }
    }
  }

  // Starts on the opening quote and leaves the position after the closing one. A doubled quote
  // stands for one quote, so "a""b" gives a"b, and a bare line break inside the string is an
  // error.
  bool ReadString(Token& token, std::wstring& error) {
    ++m_pos;
    std::wstring value;
    for (;;) {
      if (m_pos >= m_text.size() || m_text[m_pos] == L'\n') {
        error = L"unterminated string";
        return false;
      }
      wchar_t c = m_text[m_pos++];
      if (c == L'"') {
        if (m_pos < m_text.size() && m_text[m_pos] == L'"') {
          value += L'"';
          ++m_pos;
          continue;
        }
        break;
      }
      if (c == L'\\' && m_pos < m_text.size()) {
        const wchar_t e = m_text[m_pos++];
        // Only n and t have a special meaning; any other escaped character stands for itself. An
        // escaped quote is consumed here, so it does not end the string.
        c = e == L'n' ? L'\n' : e == L't' ? L'\t' : e;
      }
      value += c;
      if (value.size() > kMaxTextLength) {
        error = L"string too long";
        return false;
      }
    }
    token.kind = Token::String;
    token.text = value;
    return true;
  }

  // Reads a decimal or 0x number with an optional minus and an optional L suffix. For example,
  // 0x50C0L gives 20672 and -1 gives -1.
  bool ReadNumber(Token& token, std::wstring& error) {
    bool negative = false;
    if (m_text[m_pos] == L'-') {
      negative = true;
      ++m_pos;
    }
    int base = 10;
    if (m_pos + 1 < m_text.size() && m_text[m_pos] == L'0' && (m_text[m_pos + 1] == L'x' || m_text[m_pos + 1] == L'X')) {
      base = 16;
      m_pos += 2;
    }
    unsigned long long value = 0;
    size_t digits = 0;
    while (m_pos < m_text.size()) {
      const wchar_t c = m_text[m_pos];
      // A character that is no digit in the current base ends the number without an error: in
      // decimal, "12ab" gives 12 and leaves "ab" to be read as a name.
      int d = -1;
      if (c >= L'0' && c <= L'9') d = c - L'0';
      else if (base == 16 && c >= L'a' && c <= L'f') d = c - L'a' + 10;
      else if (base == 16 && c >= L'A' && c <= L'F') d = c - L'A' + 10;
      if (d < 0) break;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      // Checking after every digit keeps the value within 32 bits, so the next multiplication by
      // 10 or 16 cannot overflow the 64-bit accumulator.
      if (value > 0xFFFFFFFFull) {
        error = L"number out of range";
        return false;
      }
      ++digits;
      ++m_pos;
    }
    // Reached by a 0x prefix with no hexadecimal digit behind it.
    if (digits == 0) {
      error = L"malformed number";
      return false;
    }
    // The suffix has to be swallowed here; left in place, it would come back as a separate name
    // token "L".
    if (m_pos < m_text.size() && (m_text[m_pos] == L'L' || m_text[m_pos] == L'l')) ++m_pos;
    token.kind = Token::Number;
    // The value is widened to a signed 64-bit number before negation, so even -4294967295 is
    // exact. Narrower limits are the parser's business.
    token.number = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    return true;
  }

  std::wstring m_text;
  // Index of the next unread character; it may equal the text's length, so each read checks the
  // bound first.
  size_t m_pos = 0;
  int m_line = 1;
};

// Built once, on the first call, and shared by all parsers. Keys must be upper case to match what
// the lexer delivers. A style that is not listed is refused by name but can still be written as a
// number. Names with the value 0, such as SS_LEFT, are accepted and add no bits.
const std::map<std::wstring, DWORD>& StyleNames() {
  static const std::map<std::wstring, DWORD> names = {
      {L"WS_OVERLAPPED", WS_OVERLAPPED}, {L"WS_POPUP", WS_POPUP}, {L"WS_CHILD", WS_CHILD},
      {L"WS_VISIBLE", WS_VISIBLE}, {L"WS_DISABLED", WS_DISABLED}, {L"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
      {L"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {L"WS_CAPTION", WS_CAPTION}, {L"WS_BORDER", WS_BORDER},
      {L"WS_DLGFRAME", WS_DLGFRAME}, {L"WS_VSCROLL", WS_VSCROLL}, {L"WS_HSCROLL", WS_HSCROLL},
      {L"WS_SYSMENU", WS_SYSMENU}, {L"WS_THICKFRAME", WS_THICKFRAME}, {L"WS_SIZEBOX", WS_SIZEBOX},
      {L"WS_GROUP", WS_GROUP}, {L"WS_TABSTOP", WS_TABSTOP}, {L"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
      {L"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX}, {L"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
      {L"WS_POPUPWINDOW", WS_POPUPWINDOW}, {L"WS_CHILDWINDOW", WS_CHILDWINDOW},
      {L"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME}, {L"WS_EX_NOPARENTNOTIFY", WS_EX_NOPARENTNOTIFY},
      {L"WS_EX_TOPMOST", WS_EX_TOPMOST}, {L"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
      {L"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW}, {L"WS_EX_WINDOWEDGE", WS_EX_WINDOWEDGE},
      {L"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {L"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
      {L"WS_EX_STATICEDGE", WS_EX_STATICEDGE}, {L"WS_EX_NOACTIVATE", WS_EX_NOACTIVATE},
      {L"DS_ABSALIGN", DS_ABSALIGN}, {L"DS_SYSMODAL", DS_SYSMODAL}, {L"DS_LOCALEDIT", DS_LOCALEDIT},
      {L"DS_SETFONT", DS_SETFONT}, {L"DS_MODALFRAME", DS_MODALFRAME}, {L"DS_NOIDLEMSG", DS_NOIDLEMSG},
      {L"DS_SETFOREGROUND", DS_SETFOREGROUND}, {L"DS_3DLOOK", DS_3DLOOK}, {L"DS_FIXEDSYS", DS_FIXEDSYS},
      {L"DS_NOFAILCREATE", DS_NOFAILCREATE}, {L"DS_CONTROL", DS_CONTROL}, {L"DS_CENTER", DS_CENTER},
      {L"DS_CENTERMOUSE", DS_CENTERMOUSE}, {L"DS_CONTEXTHELP", DS_CONTEXTHELP}, {L"DS_SHELLFONT", DS_SHELLFONT},
      {L"SS_LEFT", SS_LEFT}, {L"SS_CENTER", SS_CENTER}, {L"SS_RIGHT", SS_RIGHT}, {L"SS_ICON", SS_ICON},
      {L"SS_BLACKRECT", SS_BLACKRECT}, {L"SS_WHITERECT", SS_WHITERECT}, {L"SS_SIMPLE", SS_SIMPLE},
      {L"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP}, {L"SS_OWNERDRAW", SS_OWNERDRAW}, {L"SS_BITMAP", SS_BITMAP},
      {L"SS_ETCHEDHORZ", SS_ETCHEDHORZ}, {L"SS_ETCHEDVERT", SS_ETCHEDVERT}, {L"SS_ETCHEDFRAME", SS_ETCHEDFRAME}, {L"SS_NOPREFIX", SS_NOPREFIX},
      {L"SS_NOTIFY", SS_NOTIFY}, {L"SS_CENTERIMAGE", SS_CENTERIMAGE}, {L"SS_SUNKEN", SS_SUNKEN},
      {L"SS_ENDELLIPSIS", SS_ENDELLIPSIS}, {L"SS_WORDELLIPSIS", SS_WORDELLIPSIS},
      {L"BS_PUSHBUTTON", BS_PUSHBUTTON}, {L"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {L"BS_CHECKBOX", BS_CHECKBOX},
      {L"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {L"BS_RADIOBUTTON", BS_RADIOBUTTON}, {L"BS_3STATE", BS_3STATE},
      {L"BS_AUTO3STATE", BS_AUTO3STATE}, {L"BS_GROUPBOX", BS_GROUPBOX}, {L"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
      {L"BS_OWNERDRAW", BS_OWNERDRAW}, {L"BS_LEFTTEXT", BS_LEFTTEXT}, {L"BS_ICON", BS_ICON}, {L"BS_BITMAP", BS_BITMAP},
      {L"BS_LEFT", BS_LEFT}, {L"BS_RIGHT", BS_RIGHT}, {L"BS_CENTER", BS_CENTER}, {L"BS_TOP", BS_TOP},
      {L"BS_BOTTOM", BS_BOTTOM}, {L"BS_VCENTER", BS_VCENTER}, {L"BS_PUSHLIKE", BS_PUSHLIKE},
      {L"BS_MULTILINE", BS_MULTILINE}, {L"BS_NOTIFY", BS_NOTIFY}, {L"BS_FLAT", BS_FLAT},
      {L"ES_LEFT", ES_LEFT}, {L"ES_CENTER", ES_CENTER}, {L"ES_RIGHT", ES_RIGHT}, {L"ES_MULTILINE", ES_MULTILINE},
      {L"ES_UPPERCASE", ES_UPPERCASE}, {L"ES_LOWERCASE", ES_LOWERCASE}, {L"ES_PASSWORD", ES_PASSWORD},
      {L"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {L"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {L"ES_NOHIDESEL", ES_NOHIDESEL},
      {L"ES_READONLY", ES_READONLY}, {L"ES_WANTRETURN", ES_WANTRETURN}, {L"ES_NUMBER", ES_NUMBER},
      {L"CBS_SIMPLE", CBS_SIMPLE}, {L"CBS_DROPDOWN", CBS_DROPDOWN}, {L"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
      {L"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED}, {L"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {L"CBS_SORT", CBS_SORT},
      {L"CBS_HASSTRINGS", CBS_HASSTRINGS}, {L"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT},
      {L"LBS_NOTIFY", LBS_NOTIFY}, {L"LBS_SORT", LBS_SORT}, {L"LBS_NOREDRAW", LBS_NOREDRAW},
      {L"LBS_MULTIPLESEL", LBS_MULTIPLESEL}, {L"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
      {L"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE}, {L"LBS_HASSTRINGS", LBS_HASSTRINGS},
      {L"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT}, {L"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
      {L"LBS_STANDARD", LBS_STANDARD}, {L"SBS_HORZ", SBS_HORZ}, {L"SBS_VERT", SBS_VERT},
      {L"TCS_TABS", TCS_TABS}, {L"TCS_BOTTOM", TCS_BOTTOM}, {L"TCS_MULTILINE", TCS_MULTILINE},
      {L"TCS_FIXEDWIDTH", TCS_FIXEDWIDTH}, {L"TCS_FOCUSNEVER", TCS_FOCUSNEVER},
      {L"TBS_AUTOTICKS", TBS_AUTOTICKS}, {L"TBS_VERT", TBS_VERT}, {L"TBS_HORZ", TBS_HORZ}, {L"TBS_TOP", TBS_TOP},
      {L"TBS_BOTH", TBS_BOTH}, {L"TBS_NOTICKS", TBS_NOTICKS}};
  return names;
}

// A recursive-descent parser with one token of look-ahead. m_token is always the next unconsumed
// token: a reading method expects its own first token there and leaves the token after its
// construct. Results go straight into the caller's template, so after a failure it is partly
// filled. Both references must outlive the parser.
class Parser {
 public:
  Parser(std::wstring text, DialogTemplate& result, std::wstring& error)
      : m_lexer(std::move(text)), m_result(result), m_error(error) {}

  // Order of the text: an optional number, DIALOG or DIALOGEX, four coordinates, an optional help
  // id, options in any order, then the controls between BEGIN and END or braces. The first error
  // ends the parse.
  bool Parse() {
    if (!Advance()) return false;
    if (m_token.kind == Token::Number) {
      if (!Advance()) return false;
    }
    if (!IsName(L"DIALOGEX") && !IsName(L"DIALOG")) return Fail(L"expected DIALOGEX or DIALOG");
    if (!Advance()) return false;
    int box[4];
    if (!ReadInts(box, 4)) return false;
    // The text gives x, y, width and height, while RECT holds edges: 10, 20, 200, 100 becomes left
    // 10, top 20, right 210, bottom 120. Both inputs are limited to 16 bits, so the sums cannot
    // overflow.
    m_result.rect = RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]};
    if (IsPunct(L",")) {  // help id
      int help;
      // The help id is checked as a number and then dropped.
      if (!Advance() || !ReadInt(help)) return false;
    }
    bool captionSeen = false;
    bool styleSeen = false;
    for (;;) {
      if (IsName(L"BEGIN") || IsPunct(L"{")) break;
      if (m_token.kind == Token::End) return Fail(L"expected BEGIN");
      if (IsName(L"STYLE")) {
        // The expression starts from 0, so a STYLE line replaces the template's style instead of
        // adding to it, and a later STYLE line wins over an earlier one.
        if (!Advance() || !ReadStyle(0, m_result.style)) return false;
        styleSeen = true;
      } else if (IsName(L"EXSTYLE")) {
        if (!Advance() || !ReadStyle(0, m_result.exStyle)) return false;
      } else if (IsName(L"CAPTION")) {
        if (!Advance() || !ReadString(m_result.caption)) return false;
        captionSeen = true;
      } else if (IsName(L"FONT")) {
        int points;
        if (!Advance() || !ReadInt(points) || !Comma() || !ReadString(m_result.faceName)) return false;
        if (points <= 0 || points > 200) return Fail(L"font size out of range");
        m_result.pointSize = points;
        // Weight and italic come as a pair; a weight alone is an error. A character set may follow
        // and is read but not kept.
        if (IsPunct(L",")) {
          int weight, italic;
          if (!Advance() || !ReadInt(weight) || !Comma() || !ReadInt(italic)) return false;
          // An out-of-range weight is pulled to the nearest limit, not refused: 1200 becomes 1000.
          m_result.weight = std::clamp(weight, 0, 1000);
          m_result.italic = italic != 0;
          if (IsPunct(L",")) {
            int charset;
            if (!Advance() || !ReadInt(charset)) return false;
          }
        }
      } else if (IsName(L"LANGUAGE")) {
        int a, b;
        if (!Advance() || !ReadInt(a) || !Comma() || !ReadInt(b)) return false;
      } else if (IsName(L"CLASS") || IsName(L"MENU")) {
        // The first step moves onto the operand, the second moves past it. The operand is a single
        // token of any kind and has no effect on the template.
        if (!Advance() || !Advance()) return false;
      } else {
        return Fail(L"unknown dialog option");
      }
    }
    // Done after the whole option list, so the order of CAPTION and STYLE does not matter. A
    // template that states its own style keeps it unchanged, caption or not.
    if (captionSeen && !styleSeen) m_result.style |= WS_CAPTION;
    if (!Advance()) return false;
    while (!IsName(L"END") && !IsPunct(L"}")) {
      if (m_token.kind == Token::End) return Fail(L"expected END");
      // Checked before the next control is read, so exactly kMaxItems controls are accepted.
      if (m_result.items.size() >= kMaxItems) return Fail(L"too many controls");
      if (!ReadControl()) return false;
    }
    if (!Advance()) return false;
    // One text holds one dialog; anything but blanks and comments behind the end is refused.
    if (m_token.kind != Token::End) return Fail(L"text after END");
    return true;
  }

 private:
  // Replaces m_token with the next token and turns a lexer error into a parser error, using the
  // line the lexer has reached.
  bool Advance() {
    std::wstring error;
    if (!m_lexer.Next(m_token, error)) return Fail(error, m_lexer.Line());
    return true;
  }
  // Returns false in every case so that callers can write `return Fail(...)`. A line of 0 means
  // the line of the current token. Callers must return at once, or a later call would overwrite
  // the first message.
  bool Fail(const std::wstring& message, int line = 0) {
    m_error = L"line " + std::to_wstring(line ? line : m_token.line) + L": " + message;
    return false;
  }
  bool IsName(const wchar_t* name) const { return m_token.kind == Token::Name && m_token.text == name; }
  bool IsPunct(const wchar_t* p) const { return m_token.kind == Token::Punct && m_token.text == p; }
  bool Comma() {
    if (!IsPunct(L",")) return Fail(L"expected ','");
    return Advance();
  }

  // Accepts a number or one of five well-known control ids. The range covers signed and unsigned
  // 16-bit notation together, so both -1 and 65535 pass. `value` is written before the step to the
  // next token, so it can be set even when that step fails.
  bool ReadInt(int& value) {
    if (m_token.kind == Token::Name) {
      if (m_token.text == L"IDOK") value = IDOK;
      else if (m_token.text == L"IDCANCEL") value = IDCANCEL;
      else if (m_token.text == L"IDC_STATIC") value = IDC_STATIC;
      else if (m_token.text == L"IDYES") value = IDYES;
      else if (m_token.text == L"IDNO") value = IDNO;
      else return Fail(L"unknown name " + m_token.text);
      return Advance();
    }
    if (m_token.kind != Token::Number) return Fail(L"expected a number");
    if (m_token.number < -32768 || m_token.number > 65535) return Fail(L"number out of range");
    value = static_cast<int>(m_token.number);
    return Advance();
  }

  // Reads comma-separated coordinates. The upper limit is tighter than for ids: 65535 is a valid
  // id but not a valid coordinate.
  bool ReadInts(int* values, int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0 && !Comma()) return false;
      if (!ReadInt(values[i])) return false;
      if (values[i] < -32768 || values[i] > 32767) return Fail(L"coordinate out of range");
    }
    return true;
  }

  bool ReadString(std::wstring& value) {
    if (m_token.kind != Token::String) return Fail(L"expected a string");
    value = m_token.text;
    return Advance();
  }

  // An expression of '|'-joined terms applied to `value`; NOT clears a term.
  bool ReadStyle(DWORD initial, DWORD& value) {
    // `initial` is passed by value, so a caller may name the same variable for both arguments to
    // edit a style in place.
    value = initial;
    for (;;) {
      // NOT covers one term only, and terms apply from left to right. Starting from WS_CHILD |
      // WS_VISIBLE, "NOT WS_VISIBLE | WS_BORDER" leaves WS_CHILD | WS_BORDER.
      bool negate = false;
      if (IsName(L"NOT")) {
        negate = true;
        if (!Advance()) return false;
      }
      DWORD term = 0;
      if (m_token.kind == Token::Number) {
        term = static_cast<DWORD>(m_token.number);
      } else if (m_token.kind == Token::Name) {
        const auto& names = StyleNames();
        auto it = names.find(m_token.text);
        if (it == names.end()) return Fail(L"unknown style " + m_token.text);
        term = it->second;
      } else {
        return Fail(L"expected a style");
      }
      if (negate) value &= ~term;
      else value |= term;
      if (!Advance()) return false;
      if (!IsPunct(L"|")) return true;
      if (!Advance()) return false;
    }
  }

  // Handles two layouts. CONTROL takes text, id, class, style, box and an optional extended style.
  // The short statements take text (for the kinds that have it), id, box, then optional style and
  // extended style. The item is appended only when the whole statement has been read.
  bool ReadControl() {
    // A token that is no name gives an empty statement, which matches no entry and ends in the
    // unknown-statement error.
    const std::wstring statement = m_token.kind == Token::Name ? m_token.text : std::wstring();
    struct Kind {
      const wchar_t* name;
      const wchar_t* className;
      DWORD style;
      bool hasText;
    };
    // Class and default style for each short statement. hasText decides whether a string is
    // expected before the id; giving EDITTEXT, COMBOBOX or LISTBOX a string makes the id fail to
    // parse.
    static const Kind kinds[] = {
        {L"LTEXT", WC_STATICW, SS_LEFT | WS_GROUP, true},
        {L"CTEXT", WC_STATICW, SS_CENTER | WS_GROUP, true},
        {L"RTEXT", WC_STATICW, SS_RIGHT | WS_GROUP, true},
        {L"PUSHBUTTON", WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, true},
        {L"DEFPUSHBUTTON", WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
        {L"GROUPBOX", WC_BUTTONW, BS_GROUPBOX, true},
        {L"CHECKBOX", WC_BUTTONW, BS_CHECKBOX | WS_TABSTOP, true},
        {L"AUTOCHECKBOX", WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, true},
        {L"RADIOBUTTON", WC_BUTTONW, BS_RADIOBUTTON, true},
        {L"AUTORADIOBUTTON", WC_BUTTONW, BS_AUTORADIOBUTTON, true},
        {L"EDITTEXT", WC_EDITW, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
        {L"COMBOBOX", WC_COMBOBOXW, CBS_SIMPLE | WS_TABSTOP, false},
        {L"LISTBOX", WC_LISTBOXW, LBS_NOTIFY | WS_BORDER, false},
    };
    DialogItemTemplate item;
    if (statement == L"CONTROL") {
      if (!Advance() || !ReadString(item.text) || !Comma() || !ReadInt(item.id) || !Comma()) return false;
      if (m_token.kind == Token::String) {
        item.className = m_token.text;
        if (!Advance()) return false;
      } else if (m_token.kind == Token::Name) {
        // Class names may also be written bare, as the common-control macros expand to.
        item.className = m_token.text;
        if (!Advance()) return false;
      } else {
        return Fail(L"expected a class name");
      }
      // Only WS_CHILD and WS_VISIBLE are given in advance, and the expression may clear them.
      // Everything else, such as WS_TABSTOP, has to be written out, unlike in the short
      // statements.
      if (!Comma() || !ReadStyle(WS_CHILD | WS_VISIBLE, item.style) || !Comma()) return false;
      int box[4];
      if (!ReadInts(box, 4)) return false;
      item.rect = RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]};
      if (IsPunct(L",")) {
        if (!Advance() || !ReadStyle(0, item.exStyle)) return false;
      }
      m_result.items.push_back(item);
      return true;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
      if (statement == k.name) kind = &k;
    if (!kind) return Fail(L"unknown control statement");
    if (!Advance()) return false;
    item.className = kind->className;
    if (kind->hasText) {
      if (!ReadString(item.text) || !Comma()) return false;
    }
    if (!ReadInt(item.id) || !Comma()) return false;
    int box[4];
    if (!ReadInts(box, 4)) return false;
    item.rect = RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]};
    item.style = kind->style | WS_CHILD | WS_VISIBLE;
    if (IsPunct(L",")) {
      // The expression works on top of the defaults, so "NOT WS_BORDER | ES_READONLY" on an
      // EDITTEXT drops the border, adds read-only and keeps the tab stop.
      if (!Advance() || !ReadStyle(item.style, item.style)) return false;
      if (IsPunct(L",")) {
        if (!Advance() || !ReadStyle(0, item.exStyle)) return false;
      }
    }
    m_result.items.push_back(item);
    return true;
  }

  Lexer m_lexer;
  Token m_token;
  DialogTemplate& m_result;
  std::wstring& m_error;
};

}  // namespace

// Clears both outputs, then parses UTF-8 text. On failure `error` reads "line N: reason" and
// `result` may hold the part read so far, so it should not be used. A text of exactly 16777216
// bytes is still accepted.
bool ParseDialogTemplate(std::string_view text, DialogTemplate& result, std::wstring& error) {
  result = DialogTemplate{};
  error.clear();
  if (text.size() > (std::size_t{1} << 24)) {
    error = L"line 1: template too large";
    return false;
  }
  Parser parser(FromUtf8(text), result, error);
  return parser.Parse();
}

}  // namespace vorlane::win

namespace vorlane::win::detail {
namespace {

// State of one dialog, kept in the control slot of its window. DialogWindowProc, the default
// procedure, the creation code and EndDialog all work on this one object.
struct DialogData : ControlData {
  DLGPROC proc = nullptr;
  HFONT font = nullptr;
  // True only for a font made from the template. The stock font and fonts set later through
  // WM_SETFONT are not this object's to delete.
  bool ownsFont = false;
  int defaultId = IDOK;
  // Set by EndDialog and polled through DialogEnded. An ended dialog is hidden but still exists,
  // with its outcome in `result`.
  bool ended = false;
  INT_PTR result = 0;
  ~DialogData() override {
    if (ownsFont) DeleteObject(font);
  }
};

// Carries the dialog procedure into the window while it is being created, since the first messages
// arrive before CreateWindowExW has returned a handle to attach it to. Being thread-local, it
// cannot be taken by a dialog created on another thread.
thread_local DLGPROC t_pendingProc = nullptr;

// Creates the data on first use, so it works from the very first message. It gives null for a
// handle that is no window and for a window whose slot already holds another control's data.
// Calling it on a plain window gives that window dialog data.
DialogData* DialogDataOf(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<DialogData>();
  return dynamic_cast<DialogData*>(w->control.get());
}

// For these messages the procedure's own return value is the answer (a brush, or the focus
// decision) and not a mere "handled" flag. The test relies on the WM_CTLCOLOR* values being
// consecutive.
bool IsSpecialDialogResult(UINT message) {
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG;
}

}  // namespace

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogData* data = DialogDataOf(hwnd);
  // The pending procedure is claimed once and cleared at once, so a dialog created while this one
  // is still being built does not inherit it.
  if (message == WM_NCCREATE && data && t_pendingProc) {
    data->proc = t_pendingProc;
    t_pendingProc = nullptr;
  }
  if (data && data->proc) {
    // Reset before each call, so a procedure that reports a message as handled without setting a
    // result answers 0 and not the value left by an earlier message.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR handled = data->proc(hwnd, message, wParam, lParam);
    if (handled) return IsSpecialDialogResult(message) ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    // The procedure may have destroyed the dialog; default handling must not run on a dead window.
    if (!IsWindow(hwnd)) return 0;
  }
  return DefDlgProcW(hwnd, message, wParam, lParam);
}

}  // namespace vorlane::win::detail

using namespace vorlane::win::detail;

LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogData* data = DialogDataOf(hwnd);
  if (!data) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND: {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      // The dialog is asked for its own background brush, which lets its procedure choose the
      // colour. Without a brush the system face colour is used.
      HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(hdc, &r, brush);
      return 1;
    }
    case WM_SETFONT:
      // An owned font is deleted when a different one replaces it. Setting the same handle again
      // must keep it alive, hence the comparison.
      if (data->ownsFont && data->font != reinterpret_cast<HFONT>(wParam)) {
        DeleteObject(data->font);
        data->ownsFont = false;
      }
      data->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(data->font);
    case WM_CLOSE:
      // Closing is turned into a Cancel command and does not destroy the window; the dialog's
      // procedure decides what Cancel does.
      SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case DM_GETDEFID:
      // The low word carries the id and the high word the marker that an id is present, so callers
      // have to take LOWORD, as IsDialogMessageW does.
      return MAKELONG(data->defaultId, DC_HASDEFID);
    case DM_SETDEFID:
      data->defaultId = static_cast<int>(wParam);
      return TRUE;
    case WM_INITDIALOG:
      return TRUE;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

namespace vorlane::win {

// Builds the dialog in a fixed order: font, unit conversion, hidden window, controls,
// WM_INITDIALOG, focus, and showing it last. Returns null when creation fails or when the dialog
// is destroyed along the way.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param) {
  EnsureSystemClasses();
  HFONT font = nullptr;
  bool ownsFont = false;
  if (t.style & DS_SETFONT) {
    LOGFONTW lf{};
    // A negative height asks for a character height instead of a cell height. Points are converted
    // at 96 pixels per inch: 9 points give -12.
    lf.lfHeight = -MulDiv(t.pointSize, 96, 72);
    lf.lfWeight = t.weight;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters. The structure was zeroed, so the name stays
    // terminated even when it is cut.
    t.faceName.copy(lf.lfFaceName, LF_FACESIZE - 1);
    font = CreateFontIndirectW(&lf);
    ownsFont = true;
  } else {
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  const FontObject* fontObject = FontOf(font);
  const SIZE units = DialogBaseUnits(fontObject ? fontObject->spec : DefaultGuiFont()->spec);
  // Dialog units are quarters of the base width and eighths of the base height. With base units of
  // 6 by 13, x = 50 becomes 75 and y = 16 becomes 26. Edges are converted, not sizes, so controls
  // that share an edge in the template still share it after rounding.
  auto map = [&units](const RECT& r) {
    return RECT{MulDiv(r.left, units.cx, 4), MulDiv(r.top, units.cy, 8), MulDiv(r.right, units.cx, 4),
                MulDiv(r.bottom, units.cy, 8)};
  };
  RECT box = map(t.rect);
  // A dialog that is no child is placed relative to its parent's client area, which has to be
  // turned into screen coordinates. A child's position is already relative to the parent.
  if (!(t.style & WS_CHILD) && parent) {
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    OffsetRect(&box, origin.x, origin.y);
  }
  t_pendingProc = proc;
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run; it is honoured at the end.
  const HWND dialog = CreateWindowExW(t.exStyle, WC_DIALOG, t.caption.c_str(), t.style & ~WS_VISIBLE, box.left, box.top,
                                      box.right - box.left, box.bottom - box.top, parent, nullptr, instance, reinterpret_cast<LPVOID>(param));
  // Cleared again in case creation failed before WM_NCCREATE could claim it; otherwise the next
  // dialog on this thread would take the wrong procedure.
  t_pendingProc = nullptr;
  if (!dialog) {
    // No window has taken over the font yet, so it must be released here. Once ownsFont is set
    // below, the dialog's data deletes it.
    if (ownsFont) DeleteObject(font);
    return nullptr;
  }
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (DialogData* data = DialogDataOf(dialog)) data->ownsFont = ownsFont;
  HWND focus = nullptr;
  for (const DialogItemTemplate& item : t.items) {
    const RECT r = map(item.rect);
    // An extended template keeps a whole id: 40020 stays 40020; 0xFFFF (the
    // 16-bit form of IDC_STATIC) is -1.
    const std::intptr_t id = item.id == 0xFFFF ? -1 : item.id;
    const HWND control =
        CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, dialog, reinterpret_cast<HMENU>(id), instance, nullptr);
    // The dialog can be gone once a control has been created, so its handle is checked before it
    // is used again.
    if (!IsWindow(dialog)) return nullptr;
    if (!control) {
      // With DS_NOFAILCREATE a control that cannot be created is left out; otherwise one failure
      // discards the whole dialog.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The button type is a number in the low four bits, not a flag: BS_AUTOCHECKBOX (3) also
    // contains bit 1, so the masked value must be compared whole. With several default buttons the
    // last one wins.
    if (item.className == WC_BUTTONW && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      if (DialogData* data = DialogDataOf(dialog)) data->defaultId = item.id;
    // The first enabled tab stop in template order becomes the proposed focus.
    if (!focus && (item.style & WS_TABSTOP) && !(item.style & WS_DISABLED)) focus = control;
  }
  // Sent only after all controls exist and have their font, so the procedure can look them up.
  // wParam is the proposed focus control and lParam the caller's value.
  const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  if (!IsWindow(dialog)) return nullptr;
  // The procedure may have destroyed the control meanwhile. A child dialog leaves the focus alone,
  // since it is part of a larger window.
  if (setFocus && focus && IsWindow(focus) && !(t.style & WS_CHILD)) SetFocus(focus);
  if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : nullptr;
}

// False for a running dialog and also for a handle that no longer exists; `result` is written only
// when the answer is true.
bool DialogEnded(HWND dialog, INT_PTR* result) {
  DialogData* data = DialogDataOf(dialog);
  if (!data || !data->ended) return false;
  if (result) *result = data->result;
  return true;
}

}  // namespace vorlane::win

// The RT_DIALOG resource holds template source text, which is parsed on every call. A missing
// resource gives null; unreadable text gives null with ERROR_INVALID_DATA, and the parser's
// message is dropped.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  // A null instance means the program's own module for the resource lookup, while the windows are
  // still created with the instance as given.
  const HMODULE module = instance ? reinterpret_cast<HMODULE>(instance) : GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(module, name, RT_DIALOG);
  if (!resource) return nullptr;
  const char* text = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  const DWORD size = SizeofResource(module, resource);
  vorlane::win::DialogTemplate t;
  std::wstring error;
  // The view is bounded by the resource size, so the text needs no terminator. The null test comes
  // first so that the view is never built on a null pointer.
  if (!text || !vorlane::win::ParseDialogTemplate(std::string_view(text, size), t, error)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return vorlane::win::CreateDialogFromTemplate(t, instance, parent, proc, param);
}

namespace {

// Title in lower case without '&' marks: "&Cancel" becomes "cancel". Titles longer than 255
// characters are cut.
std::wstring ButtonLabel(HWND button) {
  wchar_t text[256] = {};
  GetWindowTextW(button, text, 256);
  std::wstring label;
  for (const wchar_t* p = text; *p; ++p)
    if (*p != L'&') label += static_cast<wchar_t>(std::towlower(*p));
  return label;
}

// The control a modal-dialog answer names: an id or a button's text.
HWND FindAnswerControl(HWND dialog, const std::wstring& answer) {
  // The answer gets the same treatment as ButtonLabel gives a title, so both sides can be compared
  // directly.
  std::wstring wanted;
  for (wchar_t c : answer)
    if (c != L'&') wanted += static_cast<wchar_t>(std::towlower(c));
  wchar_t* end = nullptr;
  const long id = std::wcstol(answer.c_str(), &end, 10);
  // The answer counts as an id only when the whole of it is a number: "2" looks for id 2, "2nd"
  // for a label. A numeric answer is not compared with labels.
  const bool numeric = !answer.empty() && end && *end == L'\0';
  struct Search {
    std::wstring label;
    long id;
    bool numeric;
    HWND found;
  } search{wanted, id, numeric, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Every child window is tested, not only buttons, so a static with matching text can be
        // found as well. Returning FALSE stops the enumeration at the first match.
        if (s->numeric ? GetDlgCtrlID(child) == s->id : ButtonLabel(child) == s->label) {
          s->found = child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The edit field a text answer goes to: the focused control when it is an
// edit of the dialog, else the dialog's first edit; null when it has none.
HWND PromptEditField(HWND dialog) {
  // A read-only field shows text; it takes none.
  auto isEdit = [](HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return wcscasecmp(name, L"Edit") == 0 && !(GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY);
  };
  const HWND focus = GetFocus();
  if (focus && IsChild(dialog, focus) && isEdit(focus)) return focus;
  struct Search {
    // The callback cannot capture anything, so the test travels inside the structure passed
    // through LPARAM.
    decltype(isEdit) test;
    HWND found;
  } search{isEdit, nullptr};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (!s->test(child)) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The dialog's first list box; null when it has none.
HWND FirstListBox(HWND dialog) {
  HWND found = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM p) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (wcscasecmp(name, L"ListBox") != 0) return TRUE;
        *reinterpret_cast<HWND*>(p) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// "select:N" and "dblclick:N" on row N of the dialog's first list box, as
// the mouse does it: a click (or a double-click) on the row, scrolled into
// view first. False when there is no list box or no such row.
bool AnswerListRow(HWND dialog, const std::wstring& rowText, bool doubleClick) {
  const HWND list = FirstListBox(dialog);
  wchar_t* end = nullptr;
  const long row = std::wcstol(rowText.c_str(), &end, 10);
  // The row has to be a whole, non-negative number below the list's count. The null check stands
  // first, so no message goes to a missing list.
  if (!list || rowText.empty() || !end || *end != L'\0' || row < 0 ||
      row >= static_cast<long>(SendMessageW(list, LB_GETCOUNT, 0, 0)))
    return false;
  // Scrolling comes before the rectangle is fetched, because an item's rectangle depends on which
  // row is at the top.
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
  RECT item{};
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
    return false;
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // The press may already have closed the dialog through its notification, so the window is
  // checked before each further message.
  if (IsWindow(list)) SendMessageW(list, WM_LBUTTONUP, 0, at);
  // A real double-click arrives as press, release, double-click, release; the sequence is
  // completed here because the first two are already sent.
  if (doubleClick && IsWindow(list)) {
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    if (IsWindow(list)) SendMessageW(list, WM_LBUTTONUP, 0, at);
  }
  return true;
}

// Lets `ms` of host time pass while the dialog is open: its timers run, and
// work running beside the clock gets real time to keep up, as in the host's
// Wait. Stops early when the dialog ends.
void LetHostTimePass(HWND dialog, std::int64_t ms) {
  // Time advances in small steps so that a timer or the end of the dialog takes effect between
  // them: 25 ms run as 10, 10 and 5.
  constexpr std::int64_t kStepMs = 10;
  while (ms > 0 && IsWindow(dialog) && !vorlane::win::DialogEnded(dialog, nullptr)) {
    const std::int64_t step = std::min(kStepMs, ms);
    vorlane::win::WaitForBackgroundWork(step);
    // The clock moves before messages are pumped, so that handlers see the new time.
    vorlane::win::HostClock::Advance(step);
    vorlane::win::PumpMessages();
    ms -= step;
  }
}

// A click on a control that is no button (a link label): the mouse pressed
// and released at its centre.
void ClickControl(HWND control) {
  RECT box{};
  GetClientRect(control, &box);
  const LPARAM at = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  if (IsWindow(control)) SendMessageW(control, WM_LBUTTONUP, 0, at);
}

bool IsButton(HWND control) {
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  return wcscasecmp(name, L"Button") == 0;
}

}  // namespace

namespace vorlane::win {

// Runs a dialog from a queue of prepared answers instead of waiting for a user. Each round takes
// one answer, acts on it and pumps messages, until the dialog is gone, has ended or no answer is
// left. The dialog is destroyed in every case before returning.
INT_PTR RunModalDialog(HWND dialog, HWND owner) {
  // Remembering the state keeps an owner that was already disabled, for instance by an outer
  // dialog, from being enabled at the end.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  PumpMessages();
  wchar_t caption[256] = {};
  // Read once, so the echoed lines keep the same name even when the dialog changes its title or is
  // destroyed.
  GetWindowTextW(dialog, caption, 256);
  // This value stands when the dialog is destroyed without EndDialog.
  INT_PTR result = IDCANCEL;
  std::wstring answer;
  // The order of the tests matters: the next answer is taken only while the dialog is open, so one
  // that has ended leaves the remaining answers for later. DialogEnded also stores the outcome in
  // `result`.
  while (IsWindow(dialog) && !DialogEnded(dialog, &result) && detail::TakeUiAnswer(answer)) {
    // "snapshot:FILE" saves the dialog as shown and waits for the next answer.
    if (answer.rfind(L"snapshot:", 0) == 0) {
      const std::wstring file = answer.substr(9);
      std::wstring error;
      RECT box{};
      GetWindowRect(dialog, &box);
      if (SaveWindowImage(dialog, file, error))
        detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": snapshot saved to " + file + L" (" +
                       std::to_wstring(box.right - box.left) + L" x " + std::to_wstring(box.bottom - box.top) + L")");
      else
        detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": snapshot not saved (" + error + L")");
      continue;
    }
    const std::wstring prefix = L"Dialog \"" + std::wstring(caption) + L"\": ";
    if (answer.rfind(L"wait:", 0) == 0) {
      const long ms = std::wcstol(answer.c_str() + 5, nullptr, 10);
      // Waits are held between 0 and one hour (3600000 ms). Text that is no number reads as 0.
      const long bounded = std::clamp(ms, 0L, 3600L * 1000L);
      LetHostTimePass(dialog, bounded);
      detail::EchoUi(prefix + L"waited " + std::to_wstring(bounded) + L" ms");
      continue;
    }
    // Esc, and the window's close command (Alt+F4, the close box).
    if (answer == L"escape" || answer == L"close") {
      // Echoed before the message is sent, so output produced while handling it comes after this
      // line.
      detail::EchoUi(prefix + answer);
      // Escape sends the Cancel command directly. Close goes through WM_CLOSE, which the dialog's
      // procedure can intercept; the default handling then sends the same Cancel command.
      if (answer == L"escape")
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      else
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      PumpMessages();
      continue;
    }
    const bool selectRow = answer.rfind(L"select:", 0) == 0;
    if (selectRow || answer.rfind(L"dblclick:", 0) == 0) {
      // 7 and 9 are the lengths of "select:" and "dblclick:".
      if (AnswerListRow(dialog, answer.substr(selectRow ? 7 : 9), !selectRow))
        detail::EchoUi(prefix + answer);
      else
        detail::EchoUi(prefix + L"no row \"" + answer + L"\"");
      PumpMessages();
      continue;
    }
    // "text:WORDS", or words that name no button, fill the prompt's edit
    // field (the focused one, else the first) and wait for the next answer.
    const bool textAnswer = answer.rfind(L"text:", 0) == 0;
    // The "text:" form skips the control search, so "text:OK" types OK even when the dialog has an
    // OK button.
    const HWND control = textAnswer ? nullptr : FindAnswerControl(dialog, answer);
    if (!control) {
      if (const HWND edit = PromptEditField(dialog)) {
        const std::wstring text = textAnswer ? answer.substr(5) : answer;
        SetWindowTextW(edit, text.c_str());
        // A masked field's text is echoed as the field shows it.
        const wchar_t mask = static_cast<wchar_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
        const std::wstring shown = mask ? std::wstring(text.size(), mask) : text;
        detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": text \"" + shown + L"\"");
        PumpMessages();
        continue;
      }
    }
    // A disabled control is reported like a missing one, because a user could not press it either.
    // The dialog stays open for the next answer.
    if (!control || !IsWindowEnabled(control)) {
      detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": no control \"" + answer + L"\"");
      continue;
    }
    detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": " + answer);
    // Buttons get BM_CLICK, so they run their own click handling; other controls only understand
    // mouse messages.
    if (IsButton(control))
      SendMessageW(control, BM_CLICK, 0, 0);
    else
      ClickControl(control);
    PumpMessages();
  }
  // Reached with an open dialog only when the answers have run out. That counts as Cancel, but the
  // dialog's procedure gets no command for it.
  if (IsWindow(dialog) && !DialogEnded(dialog, &result)) {
    result = IDCANCEL;
    detail::EchoUi(L"Dialog \"" + std::wstring(caption) + L"\": closed");
  }
  // The owner is enabled before the dialog is destroyed. The other way round, Windows could not
  // activate the still disabled owner and would bring some other window to the front.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace vorlane::win

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const HWND dialog = CreateDialogParamW(instance, name, parent, proc, param);
  // -1 reports that no dialog could be created. A dialog ended during WM_INITDIALOG is no failure:
  // the loop in RunModalDialog takes no answer and returns its result.
  if (!dialog) return -1;
  return vorlane::win::RunModalDialog(dialog, parent);
}

// Only marks and hides the dialog. The handle stays valid, so the calling procedure can go on
// using its controls; RunModalDialog destroys the window afterwards. A second call replaces the
// result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogData* data = DialogDataOf(dialog);
  if (!data) return FALSE;
  data->ended = true;
  data->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// TRUE means the message has been dealt with, including the dispatch at the end, so the caller
// must not dispatch it again. FALSE means it belongs to some other window.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // The focused control is asked first. One that wants all keys, as a multi-line edit can, gets
    // Enter and Escape as ordinary input through the dispatch below.
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTALLKEYS)) {
      if (msg->wParam == VK_ESCAPE) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      } else {
        int id = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
        // Enter presses the dialog's default button unless the focus is on a push button, default
        // or not; then it presses that one.
        if (SendMessageW(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) id = GetDlgCtrlID(msg->hwnd);
        if (SendMessageW(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) id = GetDlgCtrlID(msg->hwnd);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
      }
      return TRUE;
    }
  }
  // Tab and Shift+Tab move the focus to the next tab stop of the window
  // that holds the focused control (a page inside a panel tabs among its
  // own controls), unless the control takes tabs itself.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
      const HWND container = msg->hwnd == dialog ? dialog : GetParent(msg->hwnd);
      // A negative key state means that Shift is held down, which reverses the direction.
      const HWND next = GetNextDlgTabItem(container, msg->hwnd, GetKeyState(VK_SHIFT) < 0);
      if (next) SetFocus(next);
      return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Collects the visible, enabled tab stops among the direct children in window order and steps
// through them in a circle. Null means there are none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) stops.push_back(c);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  // When the starting point is no tab stop itself, such as the dialog window, forward movement
  // enters at the first stop and backward movement at the last.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
  // Going back adds n - 1 instead of subtracting 1, so the value never turns negative: with 3
  // stops, back from index 0 gives (0 + 2) % 3 = 2. A single stop leads back to itself.
  const std::ptrdiff_t i = ((it - stops.begin()) + (previous ? n - 1 : 1)) % n;
  return stops[static_cast<size_t>(i)];
}

// Converts dialog units to pixels in place, using the font the dialog has now. This is the
// conversion used when the template was laid out, so the results line up with its controls as long
// as the font is unchanged.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  const FontObject* font = FontOf(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  const SIZE units = DialogBaseUnits(font ? font->spec : DefaultGuiFont()->spec);
  rect->left = MulDiv(rect->left, units.cx, 4);
  rect->right = MulDiv(rect->right, units.cx, 4);
  rect->top = MulDiv(rect->top, units.cy, 8);
  rect->bottom = MulDiv(rect->bottom, units.cy, 8);
  return TRUE;
}

// Measured on the default GUI font, not on that of a particular dialog; for a dialog with its own
// font MapDialogRect is the one that fits. The width is in the low word, the height in the high
// word.
LONG GetDialogBaseUnits() {
  const SIZE units = DialogBaseUnits(DefaultGuiFont()->spec);
  return MAKELONG(units.cx, units.cy);
}
