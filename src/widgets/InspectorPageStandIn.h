#pragma once
// The base of every inspector page: the host interface through which the
// plug-in hub, the inspector dock bar, the main tools panel and the timeline
// drive a page without looking inside it. A page that has its own controls
// overrides the three calls; a page still without them keeps this default,
// which remembers what it is bound to and counts language changes.
#include "on_uuid.h"
#include "widgets/ThemedPage.h"

class AnimationManager;

// Makes a window made from a popup dialog template a frameless child, as a
// page inside a panel or dock bar must be: no caption, system menu or sizing
// frame, no title text. Nothing happens to a window that is no popup.
void MakeChildWindow(CWnd& window);

class CInspectorPageStandIn : public CThemedPage {
 public:
  CInspectorPageStandIn(UINT templateId, CWnd* parent, const PageThemeStyle& style = kUnthemedPage)
      : CThemedPage(templateId, parent, style) {}

  // Binds the page to the manager and a target id (never owned) and reloads it.
  virtual void SetTarget(AnimationManager* manager, const ON_UUID& id) {
    m_manager = manager;
    m_targetId = id;
  }
  // Unbinds the page and reloads it empty.
  virtual void ClearTarget() {
    m_manager = nullptr;
    m_targetId = ON_nil_uuid;
  }
  // Re-reads the page's texts in the current UI language; a page with its own
  // texts forwards this to its own re-labelling call.
  virtual void ApplyLanguage() { ++m_languageCount; }

  AnimationManager* Manager() const { return m_manager; }
  const ON_UUID& TargetId() const { return m_targetId; }
  int LanguageCount() const { return m_languageCount; }

 private:
  AnimationManager* m_manager = nullptr;
  ON_UUID m_targetId = ON_nil_uuid;
  int m_languageCount = 0;
};
