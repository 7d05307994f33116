// The assistant's conversation state: the 80-turn transcript and its
// thinking line, what is sent to the worker, analyses rewriting the newest
// assistant turn, the version history, and the paragraphs the transcript is
// drawn as.
#include <gtest/gtest.h>

#include <string>

#include "speedcurve/AiChat.h"

namespace {

// Handed to SetPhase with each phase; it opens the thinking line once, in front of the first
// phase.
const std::wstring kPrefix = L"Thinking: ";

TEST(AiChatLog, KeepsTrimmedTurnsAndDropsEmptyOnes) {
  AiChatLog log;
  // Add takes the user flag, the text, the error flag and the flag of a local notice. Text of
  // nothing but white space is refused with false, and the count of one below shows that it left
  // no turn.
  EXPECT_FALSE(log.Add(true, L" \t\r\n", false, false));
  EXPECT_TRUE(log.Add(true, L"  gentle start\n", false, false));
  ASSERT_EQ(1u, log.Turns().size());
  EXPECT_EQ(L"gentle start", log.Turns()[0].text);
  EXPECT_TRUE(log.Turns()[0].isUser);
}

TEST(AiChatLog, The81stTurnRemovesTheOldestAndTheThinkingTurnFollowsItsIndex) {
  AiChatLog log;
  log.Add(true, L"first", false, false);
  ASSERT_TRUE(log.SetPhase(L"Understanding request", kPrefix));
  EXPECT_EQ(1, log.ThinkingTurn());
  // With the two turns above, these 78 notices fill the log to exactly 80, so the next Add is the
  // first one that pushes a turn out.
  for (int i = 2; i < 80; ++i) log.Add(false, L"turn " + std::to_wstring(i), false, true);
  log.Add(true, L"eighty-first", false, false);
  ASSERT_EQ(80u, log.Turns().size());
  EXPECT_EQ(L"Thinking: Understanding request", log.Turns()[0].text);
  // Removing index 0 moves the remaining turns down by one, so the remembered index has to go from
  // 1 to 0 or the next phase would rewrite a stranger's turn.
  EXPECT_EQ(0, log.ThinkingTurn());
  // One more removes the thinking turn itself: the next phase appends a new line.
  log.Add(true, L"eighty-second", false, false);
  EXPECT_EQ(-1, log.ThinkingTurn());
  ASSERT_TRUE(log.SetPhase(L"Generating variants", kPrefix));
  // The log is full, so the new thinking line pushes out the oldest turn and lands on the last
  // index, 79. The phase names outlive the removed turn: the new line still begins with the phase
  // reported before.
  EXPECT_EQ(79, log.ThinkingTurn());
  EXPECT_EQ(L"Thinking: Understanding request -> Generating variants", log.Turns().back().text);
}

TEST(AiChatLog, PhasesJoinInOrderWithoutRepeatsInOneThinkingTurn) {
  AiChatLog log;
  log.Add(true, L"ease in", false, false);
  EXPECT_TRUE(log.SetPhase(L"Understanding request", kPrefix));
  // A phase is trimmed before it is compared, so this is a repeat. False means the transcript did
  // not change, as it does for the blank phase after it.
  EXPECT_FALSE(log.SetPhase(L" Understanding request ", kPrefix));
  EXPECT_FALSE(log.SetPhase(L"  ", kPrefix));
  EXPECT_TRUE(log.SetPhase(L"Generating variants", kPrefix));
  EXPECT_TRUE(log.SetPhase(L"Validating curve", kPrefix));
  ASSERT_EQ(2u, log.Turns().size());
  EXPECT_EQ(L"Thinking: Understanding request -> Generating variants -> Validating curve", log.Turns()[1].text);
  EXPECT_TRUE(log.Turns()[1].IsPlainNotice());
  // After a reset the next request starts a new thinking line.
  log.ResetThinking();
  EXPECT_EQ(-1, log.ThinkingTurn());
  EXPECT_TRUE(log.SetPhase(L"Done", kPrefix));
  // The reset leaves the finished line in the transcript and forgets its phases: the count goes
  // from 2 to 3 and the new line names only the new phase.
  EXPECT_EQ(3u, log.Turns().size());
  EXPECT_EQ(L"Thinking: Done", log.Turns()[2].text);
}

// The window of twenty is taken over all turns first and the local ones are left out afterwards,
// so they use up places. Here 27 turns exist, the newest 20 begin at index 7, and the error and
// the notice at the end bring the result down to 18.
TEST(AiChatLog, CollectSendsUserAndAssistantTurnsOfTheNewestTwenty) {
  AiChatLog log;
  // Even numbers are user turns and odd ones assistant turns, which is why t7 comes back as
  // assistant and t24 as user.
  for (int i = 0; i < 25; ++i) log.Add(i % 2 == 0, L"t" + std::to_wstring(i), false, false);
  log.Add(false, L"oops", true, false);
  log.Add(false, L"Saved.", false, true);
  const std::vector<AiChatTurn> pairs = log.Collect();
  // The newest 20 are t7..t24 and the two local turns: 18 pairs.
  ASSERT_EQ(18u, pairs.size());
  EXPECT_EQ(L"assistant", pairs.front().role);
  EXPECT_EQ(L"t7", pairs.front().text);
  EXPECT_EQ(L"user", pairs.back().role);
  EXPECT_EQ(L"t24", pairs.back().text);
}

TEST(AiChatLog, AnAnalysisRewritesTheNewestAssistantTurnEvenBehindUserTurns) {
  AiChatLog log;
  EXPECT_FALSE(log.ShowAnalysis(L"   "));
  log.Add(true, L"gentle start", false, false);
  // No assistant turn exists yet, so this one appends a turn at index 1.
  EXPECT_TRUE(log.ShowAnalysis(L"Soft ease in"));
  log.Add(true, L"slower", false, false);
  log.Add(false, L"Failed", true, false);
  EXPECT_TRUE(log.ShowAnalysis(L" Slower ease in "));
  // Still four turns: the second analysis passed over the error and the user turn and replaced the
  // text at index 1.
  ASSERT_EQ(4u, log.Turns().size());
  EXPECT_EQ(L"Slower ease in", log.Turns()[1].text);
  EXPECT_EQ(L"Slower ease in", log.NewestAssistantText());
}

// Whatever enters the transcript (a turn, an analysis, the thinking line) is
// held bounded: the chat is laid out whole at every repaint.
TEST(AiChatLog, EveryTextTheTranscriptTakesIsBoundedWithANote) {
  // 16 times 1048576 is 16777216, the length the note has to name.
  const std::wstring huge(std::size_t{16} << 20, L'a');
  const std::wstring note = L"[The text was cut here: it had 16777216 characters.]";
  auto bounded = [&](const AiChatEntry& turn) {
    return turn.text.size() == kAiTextCharLimit && turn.text.rfind(note) == turn.text.size() - note.size();
  };
  AiChatLog log;
  ASSERT_TRUE(log.Add(false, huge, true, false));
  // The error turn does not count as an assistant turn to rewrite, so this appends a second one.
  ASSERT_TRUE(log.ShowAnalysis(huge));
  ASSERT_EQ(2u, log.Turns().size());
  EXPECT_TRUE(bounded(log.Turns()[0])) << "error turn";
  EXPECT_TRUE(bounded(log.Turns()[1])) << "assistant turn";
  ASSERT_TRUE(log.ShowAnalysis(L"short"));
  EXPECT_EQ(L"short", log.NewestAssistantText());
  ASSERT_TRUE(log.SetPhase(L"Understanding request", kPrefix));
  ASSERT_TRUE(log.SetPhase(huge, kPrefix));
  const std::wstring& line = log.Turns()[static_cast<std::size_t>(log.ThinkingTurn())].text;
  EXPECT_EQ(kAiTextCharLimit, line.size());
  EXPECT_EQ(0u, line.find(kPrefix + L"Understanding request -> aaa"));
  // The bound is put on the joined line and not on the phase alone: the count is the prefix, 25
  // characters for the first phase and its arrow (21 + 4), and the whole long phase.
  const std::wstring lineNote = L"\n[The text was cut here: it had " +
                                std::to_wstring(kPrefix.size() + 25 + huge.size()) + L" characters.]";
  EXPECT_EQ(line.size() - lineNote.size(), line.rfind(lineNote)) << "thinking line";
}

TEST(AiVersionHistory, RecordingAfterGoingBackDropsTheLaterVersions) {
  AiVersionHistory history;
  for (const wchar_t* title : {L"Variant 1", L"Variant 2", L"Variant 3"}) history.Record(AiVersion{title, L"", {}});
  EXPECT_EQ(2, history.Selected());
  EXPECT_FALSE(history.Select(3));
  EXPECT_FALSE(history.Select(-1));
  ASSERT_TRUE(history.Select(0));
  // With version 0 selected, versions 1 and 2 are dropped and this one is appended at index 1,
  // which also becomes the selection.
  history.Record(AiVersion{L"Variant 2", L"again", {}});
  ASSERT_EQ(2u, history.Versions().size());
  EXPECT_EQ(L"again", history.Versions()[1].analysis);
  EXPECT_EQ(1, history.Selected());
  history.Clear();
  history.Record(AiVersion{L"Variant 1", L"", {}});
  EXPECT_EQ(1u, history.Versions().size());
  EXPECT_EQ(0, history.Selected());
}

TEST(AiChatLayout, TurnsBecomeParagraphsWithTheirColoursIndentsAndBreaks) {
  // In light mode the background passed in is not used and white is taken; in dark mode the same
  // argument becomes the background.
  const AiChatColors light = ChooseAiChatColors(false, 0x3A3A3A, 0x000000);
  const AiChatColors dark = ChooseAiChatColors(true, 0x3A3A3A, 0xE6E6E6);
  EXPECT_EQ(0xFFFFFFu, light.background);
  EXPECT_EQ(0x3A3A3Au, dark.background);
  // The low byte is red: 0x26 is 38, then 0x48 is 72 for green and 0x76 is 118 for blue.
  EXPECT_EQ(0x764826u, dark.userBackground);  // RGB 38, 72, 118 as COLORREF
  struct Case {
    AiChatEntry turn;
    bool right;
    int startIndent;
    unsigned long color;
    bool back;
    std::wstring text;
  };
  // CR LF, a lone CR and a lone LF each count as one break, so CR CR LF gives two and leaves an
  // empty line. Lines of the user get a space on both sides, and each paragraph ends with its own
  // break.
  const Case cases[] = {
      {{true, false, false, L"a\r\nb\rc\nd"}, true, 1200, light.userText, true, L" a \r\n b \r\n c \r\n d \r\n"},
      {{false, false, false, L"x\r\r\ny"}, false, 240, light.text, false, L"x\r\n\r\ny\r\n"},
      {{false, true, true, L"bad"}, false, 240, light.errorText, false, L"bad\r\n"},
      {{false, false, true, L"Saved."}, false, 240, light.text, false, L"Saved.\r\n"},
  };
  for (const Case& c : cases) {
    const AiChatParagraph p = LayoutAiChatTurn(c.turn, light);
    EXPECT_EQ(c.right, p.rightAligned) << c.turn.text;
    EXPECT_EQ(c.startIndent, p.startIndent) << c.turn.text;
    // The wide indent is on the side away from the speaker: 1200 left and 240 right for the user,
    // the mirror image for the others.
    EXPECT_EQ(c.right ? 240 : 1200, p.rightIndent) << c.turn.text;
    EXPECT_EQ(c.color, p.textColor) << c.turn.text;
    EXPECT_EQ(c.back, p.hasBackColor) << c.turn.text;
    EXPECT_EQ(c.text, p.text) << c.turn.text;
  }
}

}  // namespace
