/*
 * Settles the path an archive is written to and puts the finished file there in two stages. The
 * free functions shape path text and test a folder by creating and deleting a scratch file.
 * TempExportFile then carries one write: Create obtains a target and temporary pair, the archive
 * goes to Path(), and Commit reads its header back before replacing the target. Commit therefore
 * belongs after the writer has closed the file.
 */
#include "export/AbcOutputPath.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "rhinoSdk.h"
#include "win_files.h"
#include "win_text.h"

namespace {

std::atomic<unsigned long> g_probeCounter{0};

// An Ogawa file has a byte after its magic that becomes 0xFF once the archive is frozen, and at
// byte 8 the 64-bit position of the root group. A short read leaves ok false, and the zeroed
// header keeps the copy defined.
bool ArchiveIsComplete(const ON_wString& path) {
  HANDLE file = CreateFileW(path.Array(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char header[16] = {};
  DWORD read = 0;
  const bool ok = ReadFile(file, header, sizeof header, &read, nullptr) && read == sizeof header;
  CloseHandle(file);
  std::uint64_t root = 0;
  std::memcpy(&root, header + 8, 8);
  return ok && std::memcmp(header, "Ogawa", 5) == 0 && header[5] == 0xFF && root != 0;
}

}  // namespace

ON_wString EnsureAbcExtension(const ON_wString& path) {
  const std::wstring text = path.Array() ? path.Array() : L"";
  const size_t separator = text.find_last_of(L"/\\");
  const size_t dot = text.rfind(L'.');
  // A dot before the last separator belongs to a folder: in "out.v2/scene" the dot is at 3 and the
  // separator at 6, so ".abc" is still added.
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return path + L".abc";
  return path;
}

ON_wString GetFullPath(const ON_wString& path) {
  if (path.IsEmpty()) return ON_wString();
  const DWORD needed = GetFullPathNameW(path.Array(), 0, nullptr, nullptr);
  if (needed == 0) return ON_wString();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.Array(), needed, buffer.data(), nullptr);
  // The first call counts the terminating null and the second does not, so a length of needed or
  // more means the path grew in between.
  if (length == 0 || length >= needed) return ON_wString();
  buffer.resize(length);
  return ON_wString(buffer.c_str());
}

ON_wString StripTrailingSeparators(const ON_wString& path) {
  std::wstring text = path.Array() ? path.Array() : L"";
  while (!text.empty() && vorlane::win::IsPathSeparator(text.back())) text.pop_back();
  return ON_wString(text.c_str());
}

bool ProbeWritePermission(const ON_wString& path) {
  if (path.IsEmpty()) return false;
  ON_wString full = GetFullPath(path);
  if (full.IsEmpty()) full = path;
  std::wstring text = full.Array();
  const size_t separator = text.find_last_of(L"/\\");
  std::wstring folder = separator == std::wstring::npos ? std::wstring() : text.substr(0, separator);
  // For "/scene.abc" the text before the separator is empty, yet the folder is the root, not the
  // current one.
  if (folder.empty() && separator == 0) folder = L"/";
  if (folder.empty()) {
    wchar_t current[260];
    const DWORD n = GetCurrentDirectoryW(260, current);
    if (n == 0 || n >= 260) return false;
    folder = current;
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const ON_wString name =
      ON_wString::FormatToString(L"%ls/._abc_permtest_%llu_%lu.tmp", folder.c_str(),
                                 static_cast<unsigned long long>(GetTickCount64()), ++g_probeCounter);
  // CREATE_NEW fails on an existing name, so the probe neither overwrites nor later deletes
  // another file.
  HANDLE probe = CreateFileW(name.Array(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  DeleteFileW(name.Array());
  return true;
}

bool HasNonAsciiChar(const ON_wString& text) {
  for (int i = 0; i < text.Length(); ++i)
    if (static_cast<unsigned>(text[i]) > 127u) return true;
  return false;
}

std::string WideToUtf8(const ON_wString& text) {
  return text.IsEmpty() ? std::string() : vorlane::win::ToUtf8(text.Array());
}

std::string WideToAnsi(const ON_wString& text) { return WideToUtf8(text); }

TempExportFile::~TempExportFile() {
  if (!m_keep && !m_temporary.empty()) DeleteFileW(m_path.Array());
}

bool TempExportFile::Create(const ON_wString& destination, int& error) {
  vorlane::win::FileReplacement replacement;
  error = vorlane::win::PrepareFileReplacement(WideToUtf8(destination), replacement);
  if (error != 0) return false;
  m_target = replacement.target;
  m_temporary = replacement.temporary;
  m_path = ON_wString(vorlane::win::FromUtf8(m_temporary).c_str());
  return true;
}

bool TempExportFile::Commit(int& error) {
  error = 0;
  if (m_temporary.empty() || !ArchiveIsComplete(m_path)) return false;
  error = vorlane::win::CommitFileReplacement({m_target, m_temporary});
  if (error != 0) {
    // Makes the destructor leave the finished archive on disk.
    m_keep = true;
    return false;
  }
  // An empty name tells the destructor that nothing is left to delete.
  m_temporary.clear();
  return true;
}
