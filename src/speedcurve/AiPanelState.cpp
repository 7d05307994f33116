/*
 * Moves the panel between idle, running and answered; the number taken when a request begins
 * decides later, through IsCurrent, whether its result still counts.
 */
#include "speedcurve/AiPanelState.h"

std::uint64_t AiPanelState::BeginRequest() {
  variants.clear();
  selectedVariant = 0;
  cardsAvailable = false;
  requestRunning = true;
  return ++requestCounter;
}

bool AiPanelState::TakeProposals(std::vector<AiVariant> proposals) {
  requestRunning = false;
  variants.clear();
  for (AiVariant& proposal : proposals) {
    if (variants.size() >= kAiVariantLimit) break;
    variants.push_back(std::move(proposal));
  }
  selectedVariant = 0;
  // Two proposals set this flag but leave cardsAvailable false, which needs three; an empty list
  // clears both, while DropProposals leaves this one alone.
  sendChangesAvailable = !variants.empty();
  cardsAvailable = variants.size() >= kAiVariantLimit;
  return !variants.empty();
}

void AiPanelState::DropProposals() {
  requestRunning = false;
  variants.clear();
  selectedVariant = 0;
  cardsAvailable = false;
}

void AiPanelState::Abandon() {
  // No request was handed this new number, so a result still under way fails IsCurrent.
  ++requestCounter;
  requestRunning = false;
  variants.clear();
  selectedVariant = 0;
  sendChangesAvailable = false;
  cardsAvailable = false;
  conversationPrompt.clear();
  chat.Clear();
  chat.ResetThinking();
}

bool AiPanelState::CanSelectVariant(int index) const {
  return !requestRunning && index >= 0 && static_cast<std::size_t>(index) < variants.size();
}

std::wstring AiCardTooltip(const AiPanelState& state, int index, const std::wstring& fallback) {
  if (index >= 0 && static_cast<std::size_t>(index) < state.variants.size()) {
    std::wstring text = TrimAiText(state.variants[static_cast<std::size_t>(index)].analysis);
    // An analysis that trims to nothing gives the fallback, as a bad index does.
    if (!text.empty()) return text;
  }
  return fallback;
}
