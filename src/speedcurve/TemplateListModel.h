#pragma once
// The model behind the speed-curve page's template list: the folder tree
// built from where the templates lie below the library folder, the rows the
// list shows (folder headers and rows of one or two template cards), the
// selected template, the hit tests and the card geometry the drawing and the
// double click share. Headless: the page owns one and maps its list box onto
// the rows.
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveTemplates.h"

struct TemplateFolderNode {
  std::wstring path;         // relative to the library, parts joined by "\"; empty for the root
  std::wstring displayName;  // last part of path, trimmed (the root's and fallback names localized)
  int level = 0;
  int parent = -1;
  bool expanded = true;
  std::vector<int> childFolders;
  std::vector<int> templates;
  int totalTemplates = 0;  // here and in every folder below
};

struct TemplateListRow {
  bool isFolder = false;
  int folder = -1;
  int depth = 0;
  int count = 0;            // templates in the row, 0..2
  int items[2] = {-1, -1};  // template indices
};

// Remembered expand state of a folder, for the life of the page.
struct TemplateFolderState {
  std::wstring path;  // compared without regard to case
  bool expanded = true;
};

// Pixel geometry of one template row (device pixels, list client coordinates).
struct TemplateRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
inline constexpr int kTemplateIndentStep = 14;  // per folder level, at most 8 levels
inline constexpr int kTemplateCardGap = 6;
// The row's rectangle moved right by its indent.
TemplateRect TemplateRowContent(const TemplateRect& item, int depth);
// Card c of cols in the content rectangle.
TemplateRect TemplateCardRect(const TemplateRect& content, int cols, int c);
// The card shrunk to its inside (4 px left and right, 3 px top and bottom).
TemplateRect TemplateCardInner(const TemplateRect& card);
// The name label at the left of a card's inside when names are shown.
TemplateRect TemplateNameRect(const TemplateRect& inner);

class TemplateListModel {
 public:
  // ---- inputs ----
  std::vector<SpeedCurveTemplate> templates;  // sorted by SortTemplates
  std::wstring libraryFolder;                 // for the folders of templates
  std::wstring rootName = L"Root";            // localized names the page sets
  std::wstring fallbackFolderName = L"Folder";
  bool showNames = true;
  bool groupByFolder = true;
  int columns = 1;  // 1 or 2

  // ---- built by BuildTree ----
  std::vector<TemplateFolderNode> folders;
  std::vector<TemplateListRow> rows;
  std::vector<int> rowOfTemplate;
  std::vector<TemplateFolderState> folderStates;
  int selected = -1;

  void BuildTree();
  int FindOrCreateFolderNode(const std::wstring& relativePath);
  // The template's folder relative to the library ("" for the root and for
  // files outside the library).
  std::wstring RelativeFolderOf(const std::wstring& path) const;
  // "name (folder)" ("(template)" for an empty name; the bare name in the root).
  std::wstring DisplayText(int index) const;

  bool IsTemplate(int index) const { return index >= 0 && index < (int)templates.size(); }
  bool IsFolder(int index) const { return index >= 0 && index < (int)folders.size(); }
  bool IsRow(int row) const { return row >= 0 && row < (int)rows.size(); }
  // The index SelectTemplate stores: outside the templates, 0 when there are
  // any, else -1.
  int NormalizeSelection(int index) const;
  // The list row of the selected template, -1 when it has none.
  int RowOfSelected() const;
  int FolderOfRow(int row) const;
  int TemplateOfRow(int row) const;
  // The template of a row under client x in a list clientWidth pixels wide.
  int TemplateInRowAt(int row, int x, int clientWidth) const;
  // First template whose path equals path without regard to case; -1 when none.
  int FindByPath(const std::wstring& path) const;

  // Change remembered states (the caller rebuilds).
  void ToggleFolder(int folder);
  void SetAllFoldersExpanded(bool expanded);

 private:
  void EmitFolderRows(int folder);
  void EmitTemplateRows(const std::vector<int>& indices, int depth);
  void SetFolderState(const std::wstring& path, bool expanded);
};

// The keys a template puts on the page: t made finite and clamped into 0..1,
// sorted, ends pinned to 0 and 1, inner keys kept 1e-6 apart and keys closer
// than that merged. False below two keys.
bool PrepareTemplateKeysForApply(std::vector<SpeedCurveKey> keys, std::vector<SpeedCurveKey>& out);
