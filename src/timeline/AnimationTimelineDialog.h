#pragma once
// The timeline panel. For now an empty panel that keeps the manager it is
// bound to and counts what the shell asks of it; its rows and controls come
// with the timeline itself.
#include "common/PlugInInfo.h"
#include "on_uuid.h"
#include "rh_ui.h"

class AnimationManager;


class CAnimationTimelineDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2000 };
  explicit CAnimationTimelineDialog(CWnd* parent = nullptr) : CRhinoUiDialog(IDD, parent) {}

  // Stores the manager (never owned) and rebuilds the track list.
  void SetAnimationManager(AnimationManager* manager);
  void RefreshTrackList() { ++m_refreshCount; }
  // RefreshTrackList, then a new layout.
  void RefreshAndLayout();
  // Makes the clip the active one (also the selection anchor when asked).
  void SelectTrack(const ON_UUID& clipId, bool asAnchor);
  // Recolours the rows by selection; cheap enough for every idle pass.
  void UpdateRowHighlights() { ++m_highlightCount; }
  void UpdateUiTexts() { ++m_textCount; }

  AnimationManager* Manager() const { return m_manager; }
  int RefreshCount() const { return m_refreshCount; }
  int LayoutCount() const { return m_layoutCount; }
  int HighlightCount() const { return m_highlightCount; }
  int TextCount() const { return m_textCount; }
  const ON_UUID& SelectedClip() const { return m_selectedClip; }

 protected:
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  AnimationManager* m_manager = nullptr;
  ON_UUID m_selectedClip = ON_nil_uuid;
  int m_refreshCount = 0;
  int m_layoutCount = 0;
  int m_highlightCount = 0;
  int m_textCount = 0;
};
