#pragma once
// The base of every inspector page: the host interface through which the
// plug-in hub, the inspector dock bar, the main tools panel and the timeline
// drive a page without looking inside it. A page that has its own controls
// overrides the three calls; a page still without them keeps this default,
// which remembers what it is bound to and counts language changes.
#include "common/DocumentGeneration.h"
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

  // Binds the page to the manager and a target id (never owned) in the
  // document shown now, and reloads it.
  virtual void SetTarget(AnimationManager* manager, const ON_UUID& id) {
    m_manager = manager;
    m_targetId = id;
    m_binding = CurrentDocumentBinding();
  }
  // Unbinds the page and reloads it empty.
  virtual void ClearTarget() {
    m_manager = nullptr;
    m_targetId = ON_nil_uuid;
    m_binding = CurrentDocumentBinding();
  }
  // Re-reads the page's texts in the current UI language; a page with its own
  // texts forwards this to its own re-labelling call.
  virtual void ApplyLanguage() { ++m_languageCount; }
  // Re-reads the names of the objects the page shows, after the user renamed
  // one; a page that shows none has nothing to do.
  virtual void RefreshNames() {}

  // What the page reads and edits: the manager and target it was bound to
  // while the document it was bound in is still the one shown; null and nil
  // once another document was read or an undo step replaced the animation,
  // until the hub binds the page again. So no edit on a page reaches a clip,
  // track or object of another document, nor one that is gone.
  AnimationManager* Manager() const { return IsBindingCurrent() ? m_manager : nullptr; }
  const ON_UUID& TargetId() const { return IsBindingCurrent() ? m_targetId : ON_nil_uuid; }
  bool IsBindingCurrent() const { return m_binding == CurrentDocumentBinding(); }
  // The id as bound, current or not: what the hub binds again after the document changed.
  const ON_UUID& BoundTargetId() const { return m_targetId; }
  int LanguageCount() const { return m_languageCount; }

 private:
  AnimationManager* m_manager = nullptr;
  ON_UUID m_targetId = ON_nil_uuid;
  DocumentBinding m_binding;
  int m_languageCount = 0;
};
