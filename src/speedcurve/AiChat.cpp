/*
 * Holds an AI conversation's transcript and the history of applied curve versions, and turns a
 * transcript entry into a displayable paragraph. Text enters trimmed and bounded through Add,
 * ShowAnalysis or SetPhase, and Collect reads it back as role and text pairs for a request. The
 * thinking line is an ordinary notice turn remembered by its index, so whatever removes turns has
 * to correct that index. ResetThinking has to come before a new request's first phase, or the old
 * trail goes on growing.
 */
#include "speedcurve/AiChat.h"

#include <cwctype>

std::wstring TrimAiText(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) ++begin;
  while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// ---- AiChatLog ----

bool AiChatLog::Add(bool isUser, const std::wstring& text, bool isError, bool isNotice) {
  std::wstring trimmed = BoundAiText(TrimAiText(text));
  if (trimmed.empty()) return false;
  m_turns.push_back(AiChatEntry{isUser, isError, isNotice, std::move(trimmed)});
  if (m_turns.size() > kAiChatTurnLimit) {
    const std::size_t removed = m_turns.size() - kAiChatTurnLimit;
    m_turns.erase(m_turns.begin(), m_turns.begin() + static_cast<std::ptrdiff_t>(removed));
    // Dropping turns from the front shifts the rest: with one removed, thinking turn 5 becomes 4,
    // and thinking turn 0 is forgotten.
    if (m_thinkingTurn >= 0)
      m_thinkingTurn =
          static_cast<std::size_t>(m_thinkingTurn) < removed ? -1 : m_thinkingTurn - static_cast<int>(removed);
  }
  return true;
}

void AiChatLog::Clear() {
  m_turns.clear();
  // An index into the emptied list would name a wrong turn later. The phase trail stays until
  // ResetThinking.
  m_thinkingTurn = -1;
}

std::vector<AiChatTurn> AiChatLog::Collect() const {
  std::vector<AiChatTurn> pairs;
  // The window counts notices and errors too: of 30 turns it starts at index 10, and if 4 of those
  // 20 are notices, 16 pairs come out.
  const std::size_t first = m_turns.size() > kAiChatTurnsSent ? m_turns.size() - kAiChatTurnsSent : 0;
  for (std::size_t i = first; i < m_turns.size(); ++i) {
    const AiChatEntry& turn = m_turns[i];
    if (turn.isError || turn.isNotice || turn.text.empty()) continue;
    pairs.push_back(AiChatTurn{turn.isUser ? L"user" : L"assistant", turn.text});
  }
  return pairs;
}

std::wstring AiChatLog::NewestAssistantText() const {
  for (auto it = m_turns.rbegin(); it != m_turns.rend(); ++it)
    if (it->IsAssistant()) return it->text;
  return std::wstring();
}

bool AiChatLog::ShowAnalysis(const std::wstring& analysis) {
  std::wstring text = BoundAiText(TrimAiText(analysis));
  if (text.empty()) return false;
  for (auto it = m_turns.rbegin(); it != m_turns.rend(); ++it)
    if (it->IsAssistant()) {
      it->text = std::move(text);
      return true;
    }
  return Add(false, text, false, false);
}

void AiChatLog::ResetThinking() {
  m_trail.clear();
  m_lastPhase.clear();
  m_thinkingTurn = -1;
}

bool AiChatLog::SetPhase(const std::wstring& phase, const std::wstring& prefix) {
  std::wstring trimmed = TrimAiText(phase);
  // Only the last phase is compared, so repeated polling adds nothing, while a phase that returns
  // later is added again: A, B, A gives "A -> B -> A".
  if (trimmed.empty() || trimmed == m_lastPhase) return false;
  m_trail = m_trail.empty() ? trimmed : m_trail + kAiPhaseSeparator + trimmed;
  m_lastPhase = std::move(trimmed);
  const std::wstring line = prefix + m_trail;
  if (m_thinkingTurn >= 0 && static_cast<std::size_t>(m_thinkingTurn) < m_turns.size() &&
      m_turns[static_cast<std::size_t>(m_thinkingTurn)].IsPlainNotice()) {
    m_turns[static_cast<std::size_t>(m_thinkingTurn)].text = BoundAiText(TrimAiText(line));
    return true;
  }
  if (!Add(false, line, false, true)) return false;
  // Taken after Add, which may have dropped old turns; the new turn is the last one, index 79 in a
  // full transcript.
  m_thinkingTurn = static_cast<int>(m_turns.size()) - 1;
  return true;
}

// ---- AiVersionHistory ----

void AiVersionHistory::Record(AiVersion version) {
  // With five versions and index 1 selected, two are kept and the new one becomes index 2. With no
  // selection (-1) nothing is kept.
  const std::size_t keep = static_cast<std::size_t>(m_selected + 1);
  if (keep < m_versions.size()) m_versions.resize(keep);
  m_versions.push_back(std::move(version));
  m_selected = static_cast<int>(m_versions.size()) - 1;
}

bool AiVersionHistory::Select(int index) {
  if (!IsValid(index)) return false;
  m_selected = index;
  return true;
}

void AiVersionHistory::Clear() {
  m_versions.clear();
  m_selected = -1;
}

// ---- drawing ----

namespace {
// Red sits in the low byte, as in a COLORREF: (42, 106, 220) gives 0xDC6A2A.
constexpr unsigned long Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
}  // namespace

AiChatColors ChooseAiChatColors(bool dark, unsigned long paletteField, unsigned long paletteText) {
  AiChatColors colors;
  colors.background = dark ? paletteField : Rgb(255, 255, 255);
  colors.text = paletteText;
  colors.userText = Rgb(42, 106, 220);
  colors.userBackground = dark ? Rgb(38, 72, 118) : Rgb(222, 236, 255);
  colors.errorText = Rgb(210, 64, 64);
  return colors;
}

std::wstring NormalizeAiLineBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A "\r\n" pair is taken as one break by stepping over its second half, so it does not turn
    // into two.
    if (c == L'\r') {
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out += L"\r\n";
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

AiChatParagraph LayoutAiChatTurn(const AiChatEntry& turn, const AiChatColors& colors) {
  AiChatParagraph p;
  p.rightAligned = turn.isUser;
  // The wide indent (1200 twips, 60 points) lies on the side away from the speaker, so user turns
  // sit right and the others left.
  p.startIndent = turn.isUser ? 1200 : 240;
  p.rightIndent = turn.isUser ? 240 : 1200;
  if (turn.isError) {
    p.textColor = colors.errorText;
  } else if (turn.isUser) {
    p.textColor = colors.userText;
    p.hasBackColor = true;
    p.backColor = colors.userBackground;
  } else {
    p.textColor = colors.text;
  }
  const std::wstring text = NormalizeAiLineBreaks(turn.text);
  if (turn.isUser) {
    // Padded like a speech bubble: a blank on each side of every line.
    p.text.reserve(text.size() + 8);
    p.text += L' ';
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Both characters of the break are consumed at once: "ab\r\ncd" becomes " ab \r\n cd ".
      if (text.compare(i, 2, L"\r\n") == 0) {
        p.text += L" \r\n ";
        ++i;
      } else {
        p.text += text[i];
      }
    }
    p.text += L' ';
  } else {
    p.text = text;
  }
  p.text += L"\r\n";
  return p;
}
