// The AI panel's state rules: request numbers, how many proposals a result
// leaves and which flags follow, abandoning a conversation, card tooltips.
#include <gtest/gtest.h>

#include "speedcurve/AiPanelState.h"

namespace {

// The names carry the index, so the test can tell that the first proposals are the ones kept.
std::vector<AiVariant> Proposals(int count) {
  std::vector<AiVariant> list;
  for (int i = 0; i < count; ++i) list.push_back(AiVariant{L"v" + std::to_wstring(i), L"", {SpeedCurveKey{}, SpeedCurveKey{}}});
  return list;
}

TEST(AiPanelState, AResultsProposalCountSetsCardsAndSendChanges) {
  struct Case {
    int count;
    size_t kept;
    bool taken, cards, sendChanges;
  };
  // At most three proposals are kept, so 5 becomes 3. The cards need a full three, while sending
  // changes needs only one.
  for (const Case& c : {Case{0, 0, false, false, false}, Case{1, 1, true, false, true}, Case{2, 2, true, false, true},
                        Case{3, 3, true, true, true}, Case{5, 3, true, true, true}}) {
    AiPanelState state;
    // Set beforehand so that the case with no proposals shows the flag being cleared and not
    // merely never set.
    state.sendChangesAvailable = true;
    const std::uint64_t id = state.BeginRequest();
    EXPECT_TRUE(state.requestRunning);
    EXPECT_TRUE(state.IsCurrent(id));
    EXPECT_EQ(c.taken, state.TakeProposals(Proposals(c.count))) << c.count;
    // Taking the proposals ends the request even when there were none to take.
    EXPECT_FALSE(state.requestRunning);
    EXPECT_EQ(c.kept, state.variants.size()) << c.count;
    EXPECT_EQ(c.cards, state.cardsAvailable) << c.count;
    EXPECT_EQ(c.sendChanges, state.sendChangesAvailable) << c.count;
    if (c.kept == 3) {
      EXPECT_EQ(L"v2", state.variants[2].name);
    }
  }
}

TEST(AiPanelState, AFailureKeepsSendChangesAndNoVariantCanBeChosenWhileRunning) {
  AiPanelState state;
  state.BeginRequest();
  state.TakeProposals(Proposals(3));
  EXPECT_TRUE(state.CanSelectVariant(2));
  EXPECT_FALSE(state.CanSelectVariant(3));
  EXPECT_FALSE(state.CanSelectVariant(-1));
  // Sets the flag directly, so the three proposals are still there and only the running request
  // can be the reason for the refusal.
  state.requestRunning = true;
  EXPECT_FALSE(state.CanSelectVariant(0));
  // Unlike a result with no proposals, which switches sending changes off, this removes the
  // proposals and leaves that flag as the last good result set it.
  state.DropProposals();
  EXPECT_TRUE(state.sendChangesAvailable);
  EXPECT_FALSE(state.cardsAvailable);
  EXPECT_TRUE(state.variants.empty());
}

TEST(AiPanelState, AbandoningMakesTheRunningRequestStaleAndKeepsTheVersions) {
  AiPanelState state;
  const std::uint64_t first = state.BeginRequest();
  state.chat.Add(true, L"gentle start", false, false);
  state.conversationPrompt = L"gentle start";
  state.versions.Record(AiVersion{L"Variant 1", L"", {}});
  state.Abandon();
  EXPECT_FALSE(state.IsCurrent(first));
  EXPECT_FALSE(state.requestRunning);
  EXPECT_TRUE(state.chat.Turns().empty());
  EXPECT_TRUE(state.conversationPrompt.empty());
  EXPECT_EQ(1u, state.versions.Versions().size());
  const std::uint64_t second = state.BeginRequest();
  EXPECT_TRUE(state.IsCurrent(second));
  // Abandoning uses up a number of its own: if the first request was 1, the abandoning takes 2 and
  // the next request is 3. A late result with the old number therefore never matches again.
  EXPECT_GT(second, first + 1);
}

TEST(AiPanelState, ACardTooltipIsTheAnalysisElseTheVariantNumber) {
  AiPanelState state;
  state.variants = {AiVariant{L"a", L"  Soft start ", {}}, AiVariant{L"b", L"", {}}};
  // The analysis is trimmed before it is shown.
  EXPECT_EQ(L"Soft start", AiCardTooltip(state, 0, L"Variant 1"));
  EXPECT_EQ(L"Variant 2", AiCardTooltip(state, 1, L"Variant 2"));
  // Only two variants exist, so index 2 lies past the end; the fallback text is returned instead
  // of reading the list.
  EXPECT_EQ(L"Variant 3", AiCardTooltip(state, 2, L"Variant 3"));
}

}  // namespace
