#pragma once
// The export's output path: the file name it writes, the check that its
// folder takes a new file, the temporary archive beside the destination that
// replaces it only after a complete close, and the text conversions of paths
// and node names.
#include <string>

#include "opennurbs.h"

// ".abc" appended when the file name has no extension.
ON_wString EnsureAbcExtension(const ON_wString& path);
// The absolute form (relative to the current folder), or empty.
ON_wString GetFullPath(const ON_wString& path);
// A new file can be created in the path's folder.
bool ProbeWritePermission(const ON_wString& path);
bool HasNonAsciiChar(const ON_wString& text);
ON_wString StripTrailingSeparators(const ON_wString& path);
// The narrow form the archive library opens: UTF-8 on this platform, so no
// path needs a detour through a temporary name. Empty for empty text.
std::string WideToAnsi(const ON_wString& text);
std::string WideToUtf8(const ON_wString& text);

// The temporary archive of one write: created exclusively in the
// destination's folder (with the destination's permissions when it exists),
// moved over the destination by Commit, and deleted otherwise when it goes
// out of scope, so a failed write leaves the destination as it was.
class TempExportFile {
 public:
  TempExportFile() = default;
  ~TempExportFile();
  TempExportFile(const TempExportFile&) = delete;
  TempExportFile& operator=(const TempExportFile&) = delete;

  // False with the system's reason (errno) when the destination cannot be
  // replaced: a missing or unwritable folder, a read-only file, a folder.
  bool Create(const ON_wString& destination, int& error);
  // The path the archive is written to.
  const ON_wString& Path() const { return m_path; }
  // Checks that the written archive is complete (its header frozen), flushes
  // it and renames it over the destination. An incomplete archive is refused
  // (error 0) and deleted later; a complete one whose move fails is kept
  // where it is, and the error says why.
  bool Commit(int& error);
  // Keeps the file where it is when this goes out of scope.
  void Keep() { m_keep = true; }

 private:
  std::string m_target, m_temporary;
  ON_wString m_path;
  bool m_keep = false;
};
