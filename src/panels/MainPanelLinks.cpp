/*
 * Keeps one process-wide set of links, built on first use and replaced whole.
 */
#include "panels/MainPanelLinks.h"

namespace {

MainPanelLinks& Links() {
  static MainPanelLinks links;
  return links;
}

}  // namespace

void SetMainPanelLinks(MainPanelLinks links) { Links() = std::move(links); }
const MainPanelLinks& GetMainPanelLinks() { return Links(); }
