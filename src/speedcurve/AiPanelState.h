#pragma once
// What the speed-curve page's AI panel holds between messages, apart from
// its windows: the flags the layout and buttons read, the proposals, the
// conversation and its version history, and the number and status file of
// the running request. The page's handlers change it; nothing here touches
// a window, so the rules are tested alone.
#include <cstdint>
#include <string>
#include <vector>

#include "speedcurve/AiChat.h"
#include "speedcurve/AiVariant.h"

inline constexpr std::size_t kAiVariantLimit = 3;

struct AiPanelState {
  bool open = false;
  bool requestRunning = false;        // blocks new requests and variant selection
  bool sendChangesAvailable = false;  // 46006 reads "Regenerate", 46009 is offered
  bool cardsAvailable = false;        // the last result brought three proposals
  bool historyExpanded = false;
  bool suppressVersionNotify = false;
  int selectedVariant = 0;
  std::wstring conversationPrompt;
  AiChatLog chat;
  std::vector<AiVariant> variants;  // at most three
  AiVersionHistory versions;
  std::uint64_t requestCounter = 0;  // the number of the latest request
  std::wstring statusPath;           // held exactly while a busy display lasts

  // Clears the proposals and marks a request running; returns its number.
  std::uint64_t BeginRequest();
  // Whether a result of this number is still the one awaited.
  bool IsCurrent(std::uint64_t requestId) const { return requestId == requestCounter; }
  // Takes up to three proposals of a successful result (their keys already
  // sanitized) and sets the flags from their number; false when none came.
  bool TakeProposals(std::vector<AiVariant> proposals);
  // A failed request: the proposals go, Send changes keeps its state.
  void DropProposals();
  // Closing the panel abandons the conversation; a late result is then
  // dropped by its number. The version history stays.
  void Abandon();
  // Whether variant i can be chosen now.
  bool CanSelectVariant(int index) const;
};

// The text a card's tooltip shows: the variant's analysis trimmed, else the
// given "Variant N" text.
std::wstring AiCardTooltip(const AiPanelState& state, int index, const std::wstring& fallback);
