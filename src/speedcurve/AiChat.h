#pragma once
// The AI assistant's conversation as the speed-curve page holds it: the chat
// transcript (at most 80 turns, oldest first), the thinking line that shows
// the phases of the running request, the version history of applied
// proposals, and the paragraphs the transcript is drawn as. Headless: the
// page owns one AiChatLog and one AiVersionHistory and shows them in its
// rich edit and list box.
#include <cstddef>
#include <string>
#include <vector>

#include "common/SpeedCurveKey.h"
#include "speedcurve/AiExchange.h"

// One entry of the transcript (the turn of the conversation as the panel
// shows it; AiChatTurn is the role and text a request carries). With all three flags clear it is an
// assistant turn (the worker's explanation of the applied curve). Only user
// and assistant turns are ever sent to the worker.
struct AiChatEntry {
  bool isUser = false;
  bool isError = false;
  bool isNotice = false;  // thinking line, settings, mode and connection messages
  std::wstring text;      // stored trimmed
  bool IsAssistant() const { return !isUser && !isError && !isNotice; }
  bool IsPlainNotice() const { return isNotice && !isUser && !isError; }
};

inline constexpr std::size_t kAiChatTurnLimit = 80;
// How many of the newest turns the worker is shown.
inline constexpr std::size_t kAiChatTurnsSent = 20;
inline constexpr const wchar_t* kAiPhaseSeparator = L" -> ";

// The text without leading and trailing white space (wide classification).
std::wstring TrimAiText(const std::wstring& text);

// Every text the transcript takes is trimmed and bounded (BoundAiText): the
// chat is laid out whole at every repaint.
class AiChatLog {
 public:
  const std::vector<AiChatEntry>& Turns() const { return m_turns; }
  // Appends the trimmed text; false (nothing added) when it is empty. The
  // oldest turns go beyond 80; the thinking turn follows its turn's index and
  // is forgotten when its turn went.
  bool Add(bool isUser, const std::wstring& text, bool isError, bool isNotice);
  // Empties the transcript and forgets the thinking turn.
  void Clear();
  // The user and assistant turns among the newest 20, oldest first.
  std::vector<AiChatTurn> Collect() const;
  // The text of the newest assistant turn; empty when there is none.
  std::wstring NewestAssistantText() const;
  // The newest assistant turn takes the trimmed analysis, or it is added as a
  // new assistant turn; false (nothing changed) for an empty analysis.
  bool ShowAnalysis(const std::wstring& analysis);

  // ---- the thinking line ----
  // Forgets the trail, the last phase and the thinking turn.
  void ResetThinking();
  // Adds the trimmed phase to the trail unless it is empty or equal to the
  // last one, and writes prefix + trail into the thinking turn (appended as a
  // notice when there is no usable one). True when the transcript changed.
  bool SetPhase(const std::wstring& phase, const std::wstring& prefix);
  int ThinkingTurn() const { return m_thinkingTurn; }
  const std::wstring& PhaseTrail() const { return m_trail; }
  const std::wstring& LastPhase() const { return m_lastPhase; }

 private:
  std::vector<AiChatEntry> m_turns;
  int m_thinkingTurn = -1;
  std::wstring m_trail;
  std::wstring m_lastPhase;
};

// One entry of the version history.
struct AiVersion {
  std::wstring title;
  std::wstring analysis;
  std::vector<SpeedCurveKey> keys;
};

// The applied proposals in order, with a selection; no limit. Recording
// after going back drops the versions after the selected one, as an undo
// history does.
class AiVersionHistory {
 public:
  const std::vector<AiVersion>& Versions() const { return m_versions; }
  int Selected() const { return m_selected; }
  bool IsValid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < m_versions.size(); }
  void Record(AiVersion version);
  // False (selection unchanged) for an index that names no version.
  bool Select(int index);
  void Clear();

 private:
  std::vector<AiVersion> m_versions;
  int m_selected = -1;
};

// ---- drawing the transcript ----

// The transcript's colours: background, normal text, user text and user
// bubble, error text.
struct AiChatColors {
  unsigned long background = 0;
  unsigned long text = 0;
  unsigned long userText = 0;
  unsigned long userBackground = 0;
  unsigned long errorText = 0;
};
// Dark (theme mode 1) uses the palette's field and text colours; light a
// white background with the palette's text colour.
AiChatColors ChooseAiChatColors(bool dark, unsigned long paletteField, unsigned long paletteText);

// One turn as a paragraph of the rich edit: indents and spaces in twips.
struct AiChatParagraph {
  bool rightAligned = false;
  int startIndent = 0;
  int rightIndent = 0;
  int spaceBefore = 20;
  int spaceAfter = 45;
  unsigned long textColor = 0;
  bool hasBackColor = false;
  unsigned long backColor = 0;
  std::wstring text;  // "\r\n" line breaks, ending with one
};
AiChatParagraph LayoutAiChatTurn(const AiChatEntry& turn, const AiChatColors& colors);
// Line breaks made uniform: "\r\n" and a lone "\r" become "\n", then every
// "\n" becomes "\r\n".
std::wstring NormalizeAiLineBreaks(const std::wstring& text);
