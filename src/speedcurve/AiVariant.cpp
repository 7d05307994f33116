/*
 * Derives a card title by narrowing two indices past the outer whitespace before copying.
 */
#include "speedcurve/AiVariant.h"

#include <cwctype>

std::wstring AiVariantCardTitle(const std::wstring& analysis) {
  constexpr std::size_t kCardTitleLength = 28;
  std::size_t begin = 0, end = analysis.size();
  while (begin < end && std::iswspace(analysis[begin])) ++begin;
  while (end > begin && std::iswspace(analysis[end - 1])) --end;
  std::wstring title = analysis.substr(begin, end - begin);
  // A 30-character title becomes 31 characters: 28 kept plus three dots.
  if (title.size() > kCardTitleLength) title = title.substr(0, kCardTitleLength) + L"...";
  return title;
}
