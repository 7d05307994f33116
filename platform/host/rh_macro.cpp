// The macro engine: words, the stack of running macros, and the prompts' access to them.
#include <charconv>
#include <cmath>
#include <cwctype>
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_internal.h"

namespace vorlane::host {
namespace detail {

namespace {

// A newline is left out on purpose: TokenizeMacro handles it itself to count lines. A carriage
// return is blank, so text with CRLF line ends leaves no stray character on a line's last word.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

CRhinoApp::State& AppState() { return RhinoApp().Internal(); }

MacroStream* Innermost() {
  auto& streams = AppState().streams;
  return streams.empty() ? nullptr : streams.back();
}

// The answer stream right below the innermost macro, when that macro is one
// an input's handler started.
MacroStream* AnswersBelowInnermost() {
  auto& streams = AppState().streams;
  // An innermost stream that is itself an answer stream does not read through to another one below
  // it, so its prompts stop at its own words.
  if (streams.size() < 2 || streams.back()->answers) return nullptr;
  MacroStream* below = streams[streams.size() - 2];
  return below->answers ? below : nullptr;
}

const wchar_t* RunningCommandName() {
  const CRhinoCommand* c = RhinoApp().ActiveCommand();
  const wchar_t* name = c ? const_cast<CRhinoCommand*>(c)->EnglishCommandName() : nullptr;
  return name ? name : L"";
}

// Stops at the first word of another line, so it does nothing when the line has been used up
// already. RunStream relies on that when a refused word was the last one on its line.
void SkipLine(MacroStream& s, int line) {
  while (s.next < s.tokens.size() && s.tokens[s.next].line == line) ++s.next;
}

// Ranks results for MacroSummary::worst. Both kinds of cancel share a rank, and a result not
// listed here ranks as low as success.
int Severity(CRhinoCommand::result r) {
  switch (r) {
    case CRhinoCommand::success: return 0;
    case CRhinoCommand::nothing: return 1;
    case CRhinoCommand::cancel:
    case CRhinoCommand::cancel_everything: return 2;
    case CRhinoCommand::failure: return 3;
    case CRhinoCommand::unknown_command: return 4;
    default: return 0;
  }
}

void Note(MacroSummary& sum, CRhinoCommand::result r) {
  ++sum.commandCount;
  // Only a strictly higher rank replaces the worst result, so the first of equals stays: cancel
  // followed by cancel_everything leaves cancel.
  if (Severity(r) > Severity(sum.worst)) sum.worst = r;
  if (r == CRhinoCommand::failure) sum.anyFailed = true;
  if (r == CRhinoCommand::cancel || r == CRhinoCommand::cancel_everything) sum.anyCancelled = true;
  if (r == CRhinoCommand::unknown_command) sum.anyUnknown = true;
}

// Expects the name without its prefixes. Between commands these words do nothing, so a macro may
// hold more of them than its commands used.
bool IsEnterOrCancelWord(const std::wstring& name) {
  return EqualNoCase(name, L"Enter") || EqualNoCase(name, L"Cancel") || EqualNoCase(name, L"Escape");
}

// After a command ended, words still on its line that name no command were
// meant as its answers: say why it did not take them, rather than running
// the first as an unknown command. A command name there runs as the next
// command, as chained macros do.
bool ReportWordsLeftOnLine(MacroStream& s, int line, const wchar_t* commandName, CRhinoCommand::result r,
                           int selectionTaken) {
  std::wstring words;
  size_t count = 0;
  for (size_t i = s.next; i < s.tokens.size() && s.tokens[i].line == line; ++i) {
    const std::wstring name = StripCommandPrefixes(s.tokens[i].text);
    if (IsEnterOrCancelWord(name)) continue;
    // Only the first leftover word is looked up as a command. If it is one, nothing is consumed
    // and RunStream runs it next. With "5 Foo" left, 5 names no command, so both words are
    // reported and skipped even if Foo is a command.
    if (count == 0 && CRhinoCommandTable::Instance().FindByEnglishName(name.c_str())) return false;
    if (count++ > 0) words += L' ';
    words += s.tokens[i].text;
  }
  if (count == 0) return false;
  const wchar_t* verb = count == 1 ? L"was" : L"were";
  // The selection is tested before the result because it explains leftover words however the
  // command ended.
  if (selectionTaken > 0)
    RhinoApp().Print(L"Line %d: \"%ls\" %ls not used: %ls took the selected object%ls; SelNone first picks by name.\n",
                     line, words.c_str(), verb, commandName, selectionTaken == 1 ? L"" : L"s");
  else if (r == CRhinoCommand::success || r == CRhinoCommand::nothing)
    RhinoApp().Print(L"Line %d: \"%ls\" %ls not used: %ls needed no more words.\n", line, words.c_str(), verb,
                     commandName);
  else
    RhinoApp().Print(L"Line %d: \"%ls\" %ls not used: %ls ended before it.\n", line, words.c_str(), verb, commandName);
  // Without this the loop in RunStream would take the reported words as command names and report
  // them a second time.
  SkipLine(s, line);
  return true;
}

// The loop and the prompts share s.next: a command's prompts advance it through the innermost
// stream, so the loop goes on after the words taken as answers. For the line "Foo 1 2", the loop
// takes Foo, two prompts take 1 and 2, and the next turn starts behind them. The stack holds only
// a pointer, so s must outlive the call.
MacroSummary RunStream(MacroStream& s) {
  CRhinoApp::State& state = AppState();
  state.streams.push_back(&s);
  // Popping in a destructor takes the stream off the stack also when a command throws. It removes
  // the top entry, so streams pushed above this one must be gone by then.
  struct Pop {
    CRhinoApp::State& st;
    ~Pop() { st.streams.pop_back(); }
  } pop{state};

  MacroSummary sum;
  while (s.next < s.tokens.size()) {
    const MacroToken token = s.tokens[s.next++];
    s.lastLine = token.line;
    const std::wstring name = StripCommandPrefixes(token.text);
    if (IsEnterOrCancelWord(name)) continue;
    CRhinoCommand* command = CRhinoCommandTable::Instance().FindByEnglishName(name.c_str());
    if (!command) {
      RhinoApp().Print(L"Line %d: unknown command \"%ls\".\n", token.line, token.text.c_str());
      Note(sum, CRhinoCommand::unknown_command);
      SkipLine(s, token.line);
      continue;
    }
    // Looked up for each command, since an earlier one may have closed the document or made
    // another active. A macro bound to a closed document fails here rather than moving to the
    // active one.
    CRhinoDoc* doc = s.doc ? (IsLiveDoc(s.doc) ? s.doc : nullptr) : RhinoApp().ActiveDoc();
    if (!doc) {
      RhinoApp().Print(L"Line %d: no document to run \"%ls\" in.\n", token.line, token.text.c_str());
      Note(sum, CRhinoCommand::failure);
      SkipLine(s, token.line);
      continue;
    }
    if (s.echo != 0) RhinoApp().Print(L"Command: %ls\n", command->EnglishCommandName());
    // These three fields describe one command. A cancelled flag left set would make TakePromptWord
    // refuse this command's prompts without a message.
    s.cancelled = false;
    s.refusedLine = 0;
    s.selectionTaken = 0;
    CRhinoCommand::result r = RhinoRunCommand(*command, *doc, CRhinoCommandContext::script_ui);
    // A command that ignores a refused answer still did not do what the macro asked.
    if (s.cancelled && (r == CRhinoCommand::success || r == CRhinoCommand::nothing)) r = CRhinoCommand::cancel;
    Note(sum, r);
    // The refused word may stand on a later line than the command's name, because answers can run
    // over line ends; the line to skip is therefore the word's own.
    if (s.refusedLine > 0) SkipLine(s, s.refusedLine);
    // Words the macro gave that did nothing: the macro did not do what it said.
    if (s.refusedLine == 0 && ReportWordsLeftOnLine(s, token.line, command->EnglishCommandName(), r, s.selectionTaken)) {
      // Raises the summary without calling Note, so the command and its leftover words still count
      // as one command.
      sum.anyUnknown = true;
      if (Severity(CRhinoCommand::unknown_command) > Severity(sum.worst)) sum.worst = CRhinoCommand::unknown_command;
    }
    s.cancelled = false;
    s.refusedLine = 0;
    s.selectionTaken = 0;
  }
  return sum;
}

MacroSummary Run(CRhinoDoc* doc, const std::wstring& text, const std::wstring& sourceName, int firstLine, int echoMode) {
  MacroStream s;
  s.text = text;
  s.source = sourceName;
  s.tokens = TokenizeMacro(text, firstLine);
  s.doc = doc;
  s.echo = echoMode;
  // Gives messages and CurrentScriptLine a line number before the first word is taken.
  s.lastLine = firstLine;
  return RunStream(s);
}

}  // namespace

std::vector<MacroToken> TokenizeMacro(const std::wstring& text, int firstLine) {
  std::vector<MacroToken> tokens;
  int line = firstLine;
  bool atLineStart = true;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      ++line;
      ++i;
      atLineStart = true;
      continue;
    }
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    // Blanks before the semicolon keep atLineStart set, while one after a word belongs to the
    // text. The newline is left for the next turn, which counts the line.
    if (c == L';' && atLineStart) {
      while (i < n && text[i] != L'\n') ++i;
      continue;
    }
    atLineStart = false;
    MacroToken token;
    token.line = line;
    token.begin = i;
    bool quoted = false;
    while (i < n && text[i] != L'\n') {
      const wchar_t d = text[i];
      if (d == L'"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && IsBlank(d)) break;
      token.text += d;
      ++i;
    }
    // Pushed even when its text is empty, so a bare pair of quotes is a word of its own and can
    // answer a prompt.
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ON_wString(a).EqualOrdinal(b.c_str(), true);
}

std::wstring StripCommandPrefixes(const std::wstring& word) {
  size_t i = 0;
  while (i < word.size() && (word[i] == L'_' || word[i] == L'-' || word[i] == L'\'')) ++i;
  return word.substr(i);
}

// Writes value only on success, so a caller's default survives text that is not a number.
bool ParseNumber(const std::wstring& text, double& value) {
  // from_chars works on narrow text and always in the C locale.
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t c : text) {
    // Letting only ASCII through means the cast below loses nothing; a character such as a
    // full-width digit fails here instead of turning into another one.
    if (c <= 0 || c > 0x7F) return false;
    narrow += (char)c;
  }
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  // from_chars accepts no leading plus, so one is dropped: "+2.5" gives 2.5, and a lone "+" leaves
  // nothing to parse and fails.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  // Three separate refusals: a number out of range such as 1e999, text left over as in "12mm", and
  // "inf" or "nan", which from_chars itself accepts.
  if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TakePromptWord(MacroToken& token, const std::wstring& prompt) {
  MacroStream* s = Innermost();
  // Where the command stopped: a user who gives a macro too few answers learns which one is missing.
  const std::wstring where = prompt.empty() ? L"." : L" at: " + prompt;
  if (!s) {
    RhinoApp().Print(L"Command %ls needs more input%ls\n", RunningCommandName(), where.c_str());
    return false;
  }
  // Silent, because the message was printed when the command was cancelled.
  if (s->cancelled) return false;
  if (s->next >= s->tokens.size()) {
    // The macro's own words come first; only when they are used up does a macro started inside an
    // input read on from that input's answers.
    if (MacroStream* answers = AnswersBelowInnermost(); answers && !answers->ranShort) {
      if (answers->next < answers->tokens.size()) {
        token = answers->tokens[answers->next++];
        answers->lastLine = token.line;
        return true;
      }
      // Marks the answers as used up, then falls through to the message and the cancel below, so
      // the prompt fails once with a reason.
      answers->ranShort = true;
    }
    if (s->answers) s->ranShort = true;
    RhinoApp().Print(L"Line %d: command %ls needs more input%ls\n", s->lastLine, RunningCommandName(), where.c_str());
    s->cancelled = true;
    return false;
  }
  token = s->tokens[s->next++];
  s->lastLine = token.line;
  return true;
}

bool TakePromptLine(MacroToken& token, const std::wstring& prompt) {
  MacroStream* s = Innermost();
  // Leaves the failure messages to TakePromptWord. When the words come from the answer stream
  // below, this path yields a single word, not the rest of a line.
  if (!s || s->cancelled || s->next >= s->tokens.size()) return TakePromptWord(token, prompt);
  const MacroToken& first = s->tokens[s->next];
  size_t end = s->text.find(L'\n', first.begin);
  if (end == std::wstring::npos) end = s->text.size();
  // Cut from the macro text rather than joined from tokens, so quotes and inner blanks survive.
  // This needs token.begin to be an offset into this stream's own text.
  std::wstring rest = s->text.substr(first.begin, end - first.begin);
  while (!rest.empty() && (IsBlank(rest.back()))) rest.pop_back();
  token.text = rest;
  token.line = first.line;
  token.begin = first.begin;
  s->lastLine = first.line;
  SkipLine(*s, first.line);
  return true;
}

void NoteSelectionTaken(int objectCount) {
  // Adds up over the command's object prompts, so 2 objects and then 1 are reported as 3;
  // RunStream sets it back to zero before the next command.
  if (MacroStream* s = Innermost()) s->selectionTaken += objectCount;
}

// Why a word meant for one prompt reached another: the command took the
// selection where the macro named its objects.
static std::wstring SelectionTakenHint(const MacroStream* s) {
  if (!s || s->selectionTaken <= 0) return std::wstring();
  return ON_wString::FormatToString(L"%ls took the selected object%ls; SelNone first picks by name.",
                                    RunningCommandName(), s->selectionTaken == 1 ? L"" : L"s")
      .str();
}

void RefusePromptWord(int line, const std::wstring& message) {
  const std::wstring hint = SelectionTakenHint(Innermost());
  RhinoApp().Print(L"Line %d: %ls%ls%ls\n", line, message.c_str(), hint.empty() ? L"" : L" ", hint.c_str());
  MacroStream* s = Innermost();
  if (!s) return;
  s->cancelled = true;
  // Only noted here: RunStream skips the line after the command has returned.
  s->refusedLine = line;
  if (s->answers) s->ranShort = true;
  if (MacroStream* answers = AnswersBelowInnermost()) answers->ranShort = true;
}

}  // namespace detail

// ---- the host API ----

ScopedPromptAnswers::ScopedPromptAnswers() : m_stream(std::make_unique<detail::MacroStream>()) {
  // Takes over the unread words of the innermost macro's current line, so that macro will not run
  // them as commands. The full text is copied too, because the tokens' begin offsets refer to it.
  detail::MacroStream& mine = *m_stream;
  mine.answers = true;
  if (detail::MacroStream* s = detail::Innermost()) {
    mine.text = s->text;
    mine.source = s->source;
    mine.doc = s->doc;
    mine.echo = s->echo;
    mine.lastLine = s->lastLine;
    if (!s->cancelled)
      while (s->next < s->tokens.size() && s->tokens[s->next].line == s->lastLine) mine.tokens.push_back(s->tokens[s->next++]);
  }
  // Pushed even without words, so prompts inside the input run short here instead of eating the
  // outer macro's following lines.
  detail::AppState().streams.push_back(m_stream.get());
}

ScopedPromptAnswers::~ScopedPromptAnswers() {
  auto& streams = detail::AppState().streams;
  // Searched by address instead of popped, so the right stream goes even if it is not the top one.
  const auto mine = std::find(streams.begin(), streams.end(), m_stream.get());
  if (mine != streams.end()) streams.erase(mine);
}

std::vector<std::wstring> ScopedPromptAnswers::Unused() const {
  std::vector<std::wstring> words;
  for (size_t i = m_stream->next; i < m_stream->tokens.size(); ++i) words.push_back(m_stream->tokens[i].text);
  return words;
}

MacroSummary RunMacro(const std::wstring& text, const std::wstring& sourceName, int firstLine, int echoMode) {
  // The null document makes RunStream use whichever document is active as each command starts.
  return detail::Run(nullptr, text, sourceName, firstLine, echoMode);
}

MacroSummary RunMacroInDocument(CRhinoDoc& doc, const std::wstring& text, const std::wstring& sourceName, int firstLine,
                                int echoMode) {
  return detail::Run(&doc, text, sourceName, firstLine, echoMode);
}

// Also true while only an answer stream is on the stack, and ScriptDepth counts such streams too.
bool IsRunningScript() { return !detail::AppState().streams.empty(); }

int CurrentScriptLine() {
  const detail::MacroStream* s = detail::Innermost();
  return s ? s->lastLine : 0;
}

std::wstring CurrentScriptSource() {
  const detail::MacroStream* s = detail::Innermost();
  return s ? s->source : std::wstring();
}

// Looks without consuming. The result is empty when the next word is on a later line than the last
// one taken, so a caller cannot mistake the next command for an option of this one.
std::wstring PeekWordOnLine() {
  const detail::MacroStream* s = detail::Innermost();
  if (!s || s->cancelled || s->next >= s->tokens.size() || s->tokens[s->next].line != s->lastLine) return std::wstring();
  return s->tokens[s->next].text;
}

int ScriptDepth() { return (int)detail::AppState().streams.size(); }

int CommandDepth() { return (int)detail::AppState().running.size(); }

CRhinoCommand::result LastCommandResult() { return detail::AppState().lastResult; }

}  // namespace vorlane::host
