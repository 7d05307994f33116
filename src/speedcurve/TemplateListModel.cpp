/*
 * Turns a flat set of templates into the rows of a list. BuildTree drops the old folders and rows,
 * then either sorts all templates into one flat run or hangs each on a folder node derived from
 * its path and walks that tree to emit rows. The row lookups and hit tests read what the last
 * BuildTree left, so it has to run again after templates, columns, grouping or folder states
 * change. Folder nodes are thrown away each time; their expand state survives in folderStates,
 * keyed by path. PrepareTemplateKeysForApply is independent of the model and works on copied keys.
 */
#include "speedcurve/TemplateListModel.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace {

constexpr double kApplyKeyGap = 1e-6;

std::wstring TrimText(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Paths may use either slash; the prefix test and the searches for the last separator rely on
// there being only one kind.
std::wstring BackslashPath(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring TrimSeparators(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == L'\\' || text[begin] == L'/')) ++begin;
  while (end > begin && (text[end - 1] == L'\\' || text[end - 1] == L'/')) --end;
  return text.substr(begin, end - begin);
}

// The part of a template path after the library folder; empty when it is
// not below it.
std::wstring PathBelowLibrary(const std::wstring& library, const std::wstring& path) {
  std::wstring l = BackslashPath(library);
  // The closing separator makes the prefix end at a folder boundary: library "C:\Lib" must not
  // claim "C:\Library\a".
  if (!l.empty() && l.back() != L'\\') l += L'\\';
  const std::wstring p = BackslashPath(path);
  // A path equal to the library folder itself is not longer than the prefix and so counts as not
  // below it.
  if (l.empty() || p.empty() || p.size() <= l.size() || !EqualsNoCase(p.substr(0, l.size()), l)) return {};
  return p.substr(l.size());
}

// Equal names fall back to the path, compared with case, so templates of the same name keep a
// fixed order between rebuilds.
bool TemplateLess(const SpeedCurveTemplate& a, const SpeedCurveTemplate& b) {
  const int byName = CompareNoCase(a.name, b.name);
  return byName != 0 ? byName < 0 : a.path < b.path;
}

}  // namespace

// ---- geometry ----

TemplateRect TemplateRowContent(const TemplateRect& item, int depth) {
  TemplateRect content = item;
  // Only the left edge moves, so deeper rows get narrower: depth 3 shifts by 42 px, and depth 8 or
  // more by 112 px.
  content.left += std::clamp(depth, 0, 8) * kTemplateIndentStep;
  return content;
}

TemplateRect TemplateCardRect(const TemplateRect& content, int cols, int c) {
  // cols must be at least 1. The division rounds down, so spare pixels stay at the right: a width
  // of 301 with two columns gives cards at 0..147 and 153..300.
  const int cw = (content.Width() - (cols - 1) * kTemplateCardGap) / cols;
  TemplateRect card = content;
  card.left = content.left + c * (cw + kTemplateCardGap);
  card.right = card.left + cw;
  return card;
}

TemplateRect TemplateCardInner(const TemplateRect& card) {
  return TemplateRect{card.left + 4, card.top + 3, card.right - 4, card.bottom - 3};
}

TemplateRect TemplateNameRect(const TemplateRect& inner) {
  int lw = std::min(120, std::max(50, inner.Width() / 3));
  // After the 50..120 px limits, 68 px are kept free beside the label, even if it shrinks to
  // nothing: an inside width of 300 gives 100, 100 gives 32, and 60 gives 0.
  lw = std::min(lw, std::max(0, inner.Width() - 68));
  TemplateRect label = inner;
  label.right = std::min(inner.left + lw, inner.right);
  return label;
}

// ---- tree and rows ----

std::wstring TemplateListModel::RelativeFolderOf(const std::wstring& path) const {
  const std::wstring rest = PathBelowLibrary(libraryFolder, path);
  // Cutting at the last separator drops the file name: "Ease\In\a" gives "Ease\In", while a file
  // directly in the library has no separator and belongs to the root.
  const std::size_t last = rest.rfind(L'\\');
  if (last == std::wstring::npos) return {};
  return TrimSeparators(rest.substr(0, last));
}

std::wstring TemplateListModel::DisplayText(int index) const {
  if (!IsTemplate(index)) return {};
  std::wstring text = TrimText(templates[(size_t)index].name);
  if (text.empty()) text = L"(template)";
  const std::wstring rest = PathBelowLibrary(libraryFolder, templates[(size_t)index].path);
  const std::size_t last = rest.rfind(L'\\');
  if (last != std::wstring::npos && last != 0) {
    const std::wstring folder = TrimSeparators(rest.substr(0, last));
    if (!folder.empty()) text += L" (" + folder + L")";
  }
  return text;
}

// Expects the root at index 0. Missing parents are created first by recursion, so a parent has a
// lower index than its children: "Ease\In" in a fresh tree adds "Ease" as 1 and "In" as 2. Paths
// are compared without regard to case, so the first spelling met is the one kept.
int TemplateListModel::FindOrCreateFolderNode(const std::wstring& relativePath) {
  const std::wstring path = TrimSeparators(BackslashPath(TrimText(relativePath)));
  if (path.empty()) return 0;
  for (size_t i = 0; i < folders.size(); ++i)
    if (EqualsNoCase(folders[i].path, path)) return (int)i;
  const std::size_t last = path.rfind(L'\\');
  // The parent is held as an index because the recursion and the push_back below can reallocate
  // folders, which would leave a pointer or reference dangling.
  const int parent = last == std::wstring::npos ? 0 : FindOrCreateFolderNode(path.substr(0, last));
  TemplateFolderNode node;
  node.path = path;
  node.parent = parent;
  node.level = std::max(0, folders[(size_t)parent].level + 1);
  node.displayName = TrimText(last == std::wstring::npos ? path : path.substr(last + 1));
  if (node.displayName.empty()) node.displayName = fallbackFolderName;
  // A folder with no remembered state keeps the node's default and starts expanded.
  for (const TemplateFolderState& state : folderStates)
    if (EqualsNoCase(state.path, path)) {
      node.expanded = state.expanded;
      break;
    }
  folders.push_back(std::move(node));
  const int index = (int)folders.size() - 1;
  folders[(size_t)parent].childFolders.push_back(index);
  return index;
}

void TemplateListModel::BuildTree() {
  folders.clear();
  rows.clear();
  // Templates inside a collapsed folder get no row and keep this -1, which RowOfSelected passes
  // on.
  rowOfTemplate.assign(templates.size(), -1);
  // A row has room for two items, and EmitTemplateRows advances by columns, so 0 would loop
  // forever and 3 would write past the array.
  const int c = std::clamp(columns, 1, 2);
  columns = c;
  if (!groupByFolder) {
    std::vector<int> all(templates.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = (int)i;
    std::stable_sort(all.begin(), all.end(),
                     [&](int a, int b) { return TemplateLess(templates[(size_t)a], templates[(size_t)b]); });
    EmitTemplateRows(all, 0);
    return;
  }
  // The root goes in first because index 0 stands for it in FindOrCreateFolderNode and
  // EmitFolderRows.
  TemplateFolderNode root;
  root.displayName = rootName;
  folders.push_back(root);
  for (size_t i = 0; i < templates.size(); ++i) {
    const int folder = FindOrCreateFolderNode(RelativeFolderOf(templates[i].path));
    folders[(size_t)folder].templates.push_back((int)i);
  }
  // Sorting reorders only the index lists. The nodes stay where they are, so stored parent and
  // child indices remain valid.
  for (TemplateFolderNode& node : folders) {
    std::stable_sort(node.childFolders.begin(), node.childFolders.end(), [&](int a, int b) {
      return CompareNoCase(folders[(size_t)a].displayName, folders[(size_t)b].displayName) < 0;
    });
    std::stable_sort(node.templates.begin(), node.templates.end(),
                     [&](int a, int b) { return TemplateLess(templates[(size_t)a], templates[(size_t)b]); });
  }
  // Children always come after their parent, so a backward pass sums bottom-up.
  for (size_t i = folders.size(); i-- > 0;) {
    // With 1 template in the root, 2 in "Ease" and 3 in "Ease\In", the totals become 3, then 5,
    // then 6.
    TemplateFolderNode& node = folders[i];
    node.totalTemplates = (int)node.templates.size();
    for (int child : node.childFolders) node.totalTemplates += folders[(size_t)child].totalTemplates;
  }
  EmitFolderRows(0);
}

// Emits a folder's header, its own templates, then its subfolders. The root has no header and
// cannot be collapsed. A collapsed folder stops after its header, which hides everything below it.
// A top-level folder has level 1, so its header sits at depth 0 and its templates at depth 1.
void TemplateListModel::EmitFolderRows(int folder) {
  const TemplateFolderNode& node = folders[(size_t)folder];
  if (folder != 0) {
    TemplateListRow row;
    row.isFolder = true;
    row.folder = folder;
    row.depth = node.level - 1;
    rows.push_back(row);
    if (!node.expanded) return;
  }
  EmitTemplateRows(node.templates, folder == 0 ? 0 : node.level);
  for (int child : node.childFolders) EmitFolderRows(child);
}

// Five templates in two columns give rows of 2, 2 and 1.
void TemplateListModel::EmitTemplateRows(const std::vector<int>& indices, int depth) {
  for (size_t i = 0; i < indices.size(); i += (size_t)columns) {
    TemplateListRow row;
    row.depth = depth;
    row.count = (int)std::min(indices.size() - i, (size_t)columns);
    for (int k = 0; k < row.count; ++k) {
      row.items[k] = indices[i + (size_t)k];
      // The row is pushed after this loop, so the current size is already the index it will get.
      rowOfTemplate[(size_t)row.items[k]] = (int)rows.size();
    }
    rows.push_back(row);
  }
}

// ---- selection and hit tests ----

int TemplateListModel::NormalizeSelection(int index) const {
  if (IsTemplate(index)) return index;
  return templates.empty() ? -1 : 0;
}

int TemplateListModel::RowOfSelected() const {
  // The size check covers templates added since the last BuildTree, for which rowOfTemplate has no
  // entry yet.
  return IsTemplate(selected) && (size_t)selected < rowOfTemplate.size() ? rowOfTemplate[(size_t)selected] : -1;
}

int TemplateListModel::FolderOfRow(int row) const {
  return IsRow(row) && rows[(size_t)row].isFolder ? rows[(size_t)row].folder : -1;
}

int TemplateListModel::TemplateOfRow(int row) const {
  if (!IsRow(row)) return -1;
  const TemplateListRow& r = rows[(size_t)row];
  return !r.isFolder && r.count >= 1 && IsTemplate(r.items[0]) ? r.items[0] : -1;
}

// The area right of the indent is split in the middle, and the gap between the cards belongs to
// one half or the other. At depth 1 and width 300 the indent is 14 and the second card starts to
// count at x = 157. A row with a single card returns it for whatever x is given.
int TemplateListModel::TemplateInRowAt(int row, int x, int clientWidth) const {
  if (!IsRow(row)) return -1;
  const TemplateListRow& r = rows[(size_t)row];
  if (r.isFolder || r.count < 1) return -1;
  int column = 0;
  if (columns > 1 && r.count > 1) {
    const int indent = std::min(std::max(r.depth, 0), 8) * kTemplateIndentStep;
    const int avail = std::max(1, clientWidth - indent);
    column = x >= indent + avail / 2 ? 1 : 0;
  }
  column = std::min(column, r.count - 1);
  return IsTemplate(r.items[column]) ? r.items[column] : -1;
}

int TemplateListModel::FindByPath(const std::wstring& path) const {
  // An empty path finds nothing, even if a template has an empty path itself.
  if (path.empty()) return -1;
  for (size_t i = 0; i < templates.size(); ++i)
    if (EqualsNoCase(templates[i].path, path)) return (int)i;
  return -1;
}

// ---- folder states ----

void TemplateListModel::SetFolderState(const std::wstring& path, bool expanded) {
  // Updating a matching entry in place keeps one state per folder, however often it is toggled.
  for (TemplateFolderState& state : folderStates)
    if (EqualsNoCase(state.path, path)) {
      state.expanded = expanded;
      return;
    }
  folderStates.push_back({path, expanded});
}

// The new state is the opposite of what the node shows, and the node itself changes only in the
// next BuildTree. Two calls without a rebuild between them therefore store the same state.
void TemplateListModel::ToggleFolder(int folder) {
  if (IsFolder(folder)) SetFolderState(folders[(size_t)folder].path, !folders[(size_t)folder].expanded);
}

void TemplateListModel::SetAllFoldersExpanded(bool expanded) {
  // Collapsed folders have nodes too, so their subfolders are reached. In the flat list there are
  // no nodes and nothing changes.
  for (const TemplateFolderNode& node : folders)
    if (!node.path.empty()) SetFolderState(node.path, expanded);
}

// ---- applying ----

bool PrepareTemplateKeysForApply(std::vector<SpeedCurveKey> keys, std::vector<SpeedCurveKey>& out) {
  // keys is a copy, so the caller's keys stay as they were, even when the same vector is passed as
  // out.
  out.clear();
  if (keys.size() < 2) return false;
  for (SpeedCurveKey& k : keys) {
    // NaN has to go before the sort, because it would break the ordering the comparison must
    // provide. Values are only made finite, not limited to a range.
    if (!std::isfinite(k.t)) k.t = 0.0;
    if (!std::isfinite(k.value)) k.value = 0.0;
    k.t = std::clamp(k.t, 0.0, 1.0);
  }
  // Clamping can put several keys on the same t, such as -0.2 and -0.1 both on 0. The stable sort
  // leaves those in their stored order.
  std::stable_sort(keys.begin(), keys.end(), [](const SpeedCurveKey& a, const SpeedCurveKey& b) { return a.t < b.t; });
  // Only the end keys move, and the inner ones are not rescaled: 0.2, 0.5, 0.8 becomes 0, 0.5, 1.
  keys.front().t = 0.0;
  keys.back().t = 1.0;
  for (size_t i = 1; i + 1 < keys.size(); ++i) {
    if (keys[i].t > keys[i + 1].t - kApplyKeyGap)
      keys[i].t = keys[i + 1].t - kApplyKeyGap;
    else if (keys[i].t < keys[i - 1].t + kApplyKeyGap)
      keys[i].t = keys[i - 1].t + kApplyKeyGap;
  }
  for (const SpeedCurveKey& k : keys)
    if (out.empty() || k.t > out.back().t + kApplyKeyGap) out.push_back(k);
  if (out.size() < 2) {
    out.clear();
    return false;
  }
  // The merge keeps the first key of a close group, so the last one kept may be an inner key;
  // pinning again makes the result span 0..1.
  out.front().t = 0.0;
  out.back().t = 1.0;
  return true;
}
