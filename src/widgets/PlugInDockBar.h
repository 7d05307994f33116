#pragma once
// The frame every tabbed dock bar of the plug-in shares. It answers its tab
// id and localized caption, owns the content windows it hosts and keeps them
// filling its client area, hands them to the plug-in when they exist and takes
// them back before they are destroyed, and passes the language-changed
// message on. What tells one dock bar from another is a small traits record
// per slot; the shell installs the table of them when the library loads, so
// this layer knows nothing of the panels the shell puts inside.
#include <type_traits>
#include <vector>

#include "common/PlugInInfo.h"
#include "rh_ui.h"

class CPlugInDockBar;

namespace vorlane::plugin {

// Every dock bar of the plug-in is registered under this template and icon.
inline constexpr UINT kDockBarTemplateId = 2000;
inline constexpr int kDockBarIconId = 100;
// Captions are cut to fit a buffer of this many characters (terminator included).
inline constexpr int kCaptionBufferLength = 256;

// The six dock bars, in their registration order.
enum class DockBarSlot { Timeline, Inspector, AdvancedAnimation, UtilityTools, Constraints, MainPanel };
inline constexpr int kDockBarSlotCount = 6;

struct DockBarTraits {
  const ON_UUID* tabId;  // the dock-bar class's own constant
  const wchar_t* captionKey;
  const wchar_t* captionEnglish;
  // The narrowest the dock bar may get, in dialog units (never below 200 px); 0 for no limit.
  int minimumWidthDialogUnits;
  // Creates the contents (AddContent) and registers them with the plug-in; once, from OnInitDialog.
  void (*createContents)(CPlugInDockBar& dockBar);
  // Clears what the plug-in holds of this dock bar or its contents; from the destructor, before they go.
  void (*releaseContents)(CPlugInDockBar& dockBar);
  // Re-reads the contents' texts after the caption changed with the language.
  void (*applyLanguage)(CPlugInDockBar& dockBar);
  // The tab was opened or brought to the front of its dock bar; null for nothing.
  void (*shown)(CPlugInDockBar& dockBar);
};

using DockBarTraitsTable = const DockBarTraits* (*)(DockBarSlot slot);
// Installed by the shell; a dock bar of a slot without traits has a nil tab id and no caption.
void SetDockBarTraitsTable(DockBarTraitsTable table);

// Sets the window text of the dock-bar page and of the host's dock bar around it.
void SetDockBarTexts(CRhinoTabbedDockBarDialog& page, const wchar_t* caption);

// The windows of the plug-in's dock-bar pages that exist: the language-changed
// message goes to them and their descendants only.
std::vector<HWND> PlugInDockBarWindows();

// A content window of a dock bar as AddContent creates it: the content's own
// class, except that Enter and Escape (IDOK and IDCANCEL) never end it, so a
// key pressed while the focus is inside a docked panel leaves it shown. A
// content that answers them itself (a page commits its fields on Enter and
// closes the inspector on Escape) still does.
template <class Content>
class DockedContent final : public Content {
 public:
  using Content::Content;
  void OnOK() override {
    if constexpr (!std::is_same_v<decltype(&Content::OnOK), void (CDialog::*)()>) Content::OnOK();
  }
  void OnCancel() override {
    if constexpr (!std::is_same_v<decltype(&Content::OnCancel), void (CDialog::*)()>) Content::OnCancel();
  }
};

}  // namespace vorlane::plugin

class CPlugInDockBar : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNAMIC(CPlugInDockBar)
 public:
  explicit CPlugInDockBar(vorlane::plugin::DockBarSlot slot);
  // The contents are released to the plug-in, then destroyed while the dock
  // bar's own window still exists.
  ~CPlugInDockBar() override;

  const wchar_t* Caption() const override;
  ON_UUID TabId() const override;
  ON_UUID PlugInId() const override;
  vorlane::plugin::DockBarSlot Slot() const { return m_slot; }
  // In pixels; 0 when the dock bar has no minimum.
  int MinimumWidth() const;
  // A docked page is never ended: Enter and Escape (the dialog's IDOK and
  // IDCANCEL) leave it open.
  void OnOK() override {}
  void OnCancel() override {}
  void OnShowDockBar(bool show) override;

  // Creates a content window from its dialog template as a child of the dock
  // bar, filling its client area; null (nothing kept) when creation fails.
  // A page is a hidden borderless child, shown when the plug-in asks.
  template <class Content>
  Content* AddContent(UINT templateId, bool asPage) {
    Content* content = new vorlane::plugin::DockedContent<Content>(this);
    if (!content->Create(templateId, this)) {
      delete content;
      return nullptr;
    }
    AdoptContent(content, asPage);
    return content;
  }
  // The content windows in the order they were added; owned by the dock bar.
  const std::vector<CWnd*>& Contents() const { return m_contents; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  const vorlane::plugin::DockBarTraits* Traits() const;
  void AdoptContent(CWnd* content, bool asPage);

  vorlane::plugin::DockBarSlot m_slot;
  std::vector<CWnd*> m_contents;
  bool m_contentsCreated = false;
  mutable wchar_t m_caption[vorlane::plugin::kCaptionBufferLength] = {};
};
