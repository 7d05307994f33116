#pragma once
// ON_wString (wide, wchar_t) and ON_String (narrow, UTF-8) with value semantics.
#include <string>
#include <string_view>
#include <cstdarg>
#include "on_defines.h"

class ON_String;

class ON_wString {
 public:
  ON_wString() = default;
  ON_wString(const wchar_t* s) : m_s(s ? s : L"") {}
  ON_wString(const wchar_t* s, int length) : m_s(s ? std::wstring(s, length > 0 ? (size_t)length : 0) : std::wstring()) {}
  ON_wString(const std::wstring& s) : m_s(s) {}
  ON_wString(std::wstring&& s) : m_s(std::move(s)) {}
  ON_wString(wchar_t c, int repeat = 1) : m_s(repeat > 0 ? (size_t)repeat : 0, c) {}
  // From UTF-8.
  explicit ON_wString(const char* utf8);
  explicit ON_wString(const ON_String& utf8);

  static const ON_wString EmptyString;

  int Length() const { return (int)m_s.size(); }
  bool IsEmpty() const { return m_s.empty(); }
  bool IsNotEmpty() const { return !m_s.empty(); }
  void Empty() { m_s.clear(); }
  void Destroy() { m_s.clear(); m_s.shrink_to_fit(); }
  const wchar_t* Array() const { return m_s.c_str(); }
  operator const wchar_t*() const { return m_s.c_str(); }
  wchar_t operator[](int i) const { return m_s[(size_t)i]; }
  wchar_t GetAt(int i) const { return (i >= 0 && i < Length()) ? m_s[(size_t)i] : 0; }
  void SetAt(int i, wchar_t c) { if (i >= 0 && i < Length()) m_s[(size_t)i] = c; }
  void Append(const wchar_t* s, int count) { if (s && count > 0) m_s.append(s, (size_t)count); }

  ON_wString& operator=(const wchar_t* s) { m_s = s ? s : L""; return *this; }
  ON_wString& operator+=(const ON_wString& s) { m_s += s.m_s; return *this; }
  ON_wString& operator+=(const wchar_t* s) { if (s) m_s += s; return *this; }
  ON_wString& operator+=(wchar_t c) { m_s += c; return *this; }
  friend ON_wString operator+(const ON_wString& a, const ON_wString& b) { return ON_wString(a.m_s + b.m_s); }
  friend ON_wString operator+(const ON_wString& a, const wchar_t* b) { return ON_wString(a.m_s + (b ? b : L"")); }
  friend ON_wString operator+(const wchar_t* a, const ON_wString& b) { return ON_wString((a ? std::wstring(a) : std::wstring()) + b.m_s); }

  friend bool operator==(const ON_wString& a, const ON_wString& b) { return a.m_s == b.m_s; }
  friend bool operator==(const ON_wString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
  friend bool operator!=(const ON_wString& a, const ON_wString& b) { return a.m_s != b.m_s; }
  friend bool operator!=(const ON_wString& a, const wchar_t* b) { return !(a == b); }
  friend bool operator<(const ON_wString& a, const ON_wString& b) { return a.m_s < b.m_s; }

  // Ordinal comparisons, -1, 0 or 1; a null s is the empty string. The NoCase forms
  // fold with the Unicode simple lower case (towlower in C.UTF-8), whatever the process locale.
  int Compare(const wchar_t* s) const;
  int CompareNoCase(const wchar_t* s) const;
  bool EqualOrdinal(const wchar_t* s, bool ignoreCase) const;

  int Find(wchar_t c) const;
  int Find(const wchar_t* s) const;
  int Find(const wchar_t* s, int start) const;
  int ReverseFind(wchar_t c) const;
  bool StartsWith(const wchar_t* s) const;
  bool EndsWith(const wchar_t* s) const;
  ON_wString Left(int count) const;
  ON_wString Right(int count) const;
  ON_wString Mid(int start) const;
  ON_wString Mid(int start, int count) const;
  // Trims blanks (space, tab, CR, LF, VT, FF) or the given characters.
  void TrimLeft(const wchar_t* chars = nullptr);
  void TrimRight(const wchar_t* chars = nullptr);
  void TrimLeftAndRight(const wchar_t* chars = nullptr);
  void MakeUpper();
  void MakeLower();
  // Returns the number of non-overlapping tokens replaced, left to right.
  int Replace(const wchar_t* token, const wchar_t* replacement);
  int Remove(wchar_t c);

  // printf-style formatting with the Windows wide rules (see on_format.h).
  // Returns false, leaving the string empty, when the format is refused.
  bool Format(const wchar_t* format, ...);
  bool FormatVargs(const wchar_t* format, va_list args);
  static ON_wString FormatToString(const wchar_t* format, ...);

  const std::wstring& str() const { return m_s; }
  std::wstring& str() { return m_s; }
  // UTF-8 form.
  std::string ToUtf8() const;

 private:
  std::wstring m_s;
};

class ON_String {
 public:
  ON_String() = default;
  ON_String(const char* s) : m_s(s ? s : "") {}
  ON_String(const char* s, int length) : m_s(s ? std::string(s, length > 0 ? (size_t)length : 0) : std::string()) {}
  ON_String(const std::string& s) : m_s(s) {}
  // To UTF-8.
  explicit ON_String(const ON_wString& w) : m_s(w.ToUtf8()) {}
  explicit ON_String(const wchar_t* w);

  int Length() const { return (int)m_s.size(); }
  bool IsEmpty() const { return m_s.empty(); }
  bool IsNotEmpty() const { return !m_s.empty(); }
  void Empty() { m_s.clear(); }
  const char* Array() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); }
  char operator[](int i) const { return m_s[(size_t)i]; }
  ON_String& operator+=(const char* s) { if (s) m_s += s; return *this; }
  friend bool operator==(const ON_String& a, const ON_String& b) { return a.m_s == b.m_s; }
  friend bool operator!=(const ON_String& a, const ON_String& b) { return a.m_s != b.m_s; }

  const std::string& str() const { return m_s; }
  std::string& str() { return m_s; }

 private:
  std::string m_s;
};

// UTF-8 <-> wide conversions; invalid input becomes U+FFFD, never a failure.
std::wstring ON_Utf8ToWide(std::string_view utf8);
std::string ON_WideToUtf8(std::wstring_view wide);
// The length in bytes ON_WideToUtf8 gives, without converting.
std::size_t ON_WideToUtf8Length(std::wstring_view wide);
// File names are bytes: these convert without loss. Bytes that are not
// UTF-8 become U+DC80..U+DCFF and turn back into the same bytes, so a name
// given in any encoding names the same file again.
std::wstring ON_FileNameToWide(std::string_view bytes);
std::string ON_WideToFileName(std::wstring_view wide);
// UTF-16LE code units <-> wide (wchar_t is 32-bit here; surrogate pairs are
// combined). A lone surrogate becomes U+FFFD, unless it is kept: a wide
// string then holds the unit itself, as a 16-bit wchar_t would, and writes
// it back as it was (stored texts keep their bytes).
enum class ON_LoneSurrogates { Replace, Keep };
std::u16string ON_WideToUtf16(std::wstring_view wide, ON_LoneSurrogates lone = ON_LoneSurrogates::Replace);
std::wstring ON_Utf16ToWide(std::u16string_view utf16, ON_LoneSurrogates lone = ON_LoneSurrogates::Replace);
// The text in double quotes, escaped so that it stays on one line and its end
// is plain: \" and \\ for a quote and a backslash, \n \r \t, and \uXXXX for
// the other control characters and U+2028/U+2029. Names from a document
// printed this way cannot forge lines of their own.
std::wstring ON_QuoteForOneLine(std::wstring_view text);
