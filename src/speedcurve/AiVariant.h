#pragma once
// One curve the AI assistant proposed, as the page holds it (at most three):
// its name, the assistant's short analysis (may be empty) and its keys,
// already normalised.
#include <string>
#include <vector>

#include "common/SpeedCurveKey.h"

struct AiVariant {
  std::wstring name;
  std::wstring analysis;
  std::vector<SpeedCurveKey> keys;
};

// A variant card's title: the analysis trimmed, cut to 28 characters and
// "..." when longer; empty when the analysis is (the card then shows its
// localized "Variant %d").
std::wstring AiVariantCardTitle(const std::wstring& analysis);
