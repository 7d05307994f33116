#pragma once
// The curve template library: named speed curves kept as files in a folder
// tree on disk ("Animation curve" in the plug-in's "RAZaza" runtime folder),
// so a curve made once can be applied to other clips. The disk is the truth:
// nothing here keeps state between calls; the page holds a copy of the
// templates that it rebuilds from a scan after every change.
//
// A template file (".tmncurve") is the line "TMN_SPEEDCURVE_TEMPLATE 1"
// followed by the curve text, written as UTF-8 with a byte order mark; read
// as UTF-16LE (with its mark) or UTF-8 (with or without). The name of a
// template is its file name without the extension.
#include <cstddef>
#include <string>
#include <vector>

#include "common/SpeedCurveKey.h"

inline constexpr wchar_t kTemplateFileExtension[] = L".tmncurve";
inline constexpr wchar_t kTemplateFileHeader[] = L"TMN_SPEEDCURVE_TEMPLATE 1";
// Files larger than this (or empty) are not templates.
inline constexpr std::size_t kTemplateFileMaxBytes = 16u * 1024u * 1024u;
// The scan goes no deeper below the library folder than this.
inline constexpr int kTemplateScanMaxDepth = 16;
// Stems are cut to this many characters.
inline constexpr std::size_t kTemplateStemMaxLength = 64;

struct SpeedCurveTemplate {
  std::wstring name;                // file name without the extension
  std::vector<SpeedCurveKey> keys;  // normalised
  std::wstring path;                // empty until stored
};

// ---- the library folder ----
// Found or created on every call (nothing cached): "RAZaza\Animation curve"
// beside the plug-in (RAZaza searched in the plug-in folder and its three
// parents), else the user's application data folder, else ".\Animation curve".
std::wstring GetTemplateLibraryFolder();
// The same below a given plug-in folder (empty: no plug-in folder known).
std::wstring FindTemplateLibraryFolder(const std::wstring& pluginFolder);
// Creates the folder and its missing parents; true when a folder is there afterwards.
bool EnsureDirectoryExists(const std::wstring& path);

// ---- names and paths ----
// A file-name stem for a template name: trimmed; control characters and
// < > : " / \ | ? * become "_"; trailing dots and spaces dropped; names
// the system reserves for devices (CON, NUL, COM1, ...) get a "_" in front;
// at most 64 characters; "template" when nothing is left.
std::wstring SanitizeTemplateFileName(const std::wstring& name);
// folder + "\" (unless it ends in a separator) + stem + ".tmncurve".
std::wstring MakeTemplateFilePath(const std::wstring& folder, const std::wstring& stem);
// The first of stem, stem_2, stem_3, ... with nothing (file or folder) at its path.
std::wstring MakeFreeTemplateFilePath(const std::wstring& folder, const std::wstring& stem);
// Text compared without regard to case, as the host's file system compares names.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
int CompareNoCase(const std::wstring& a, const std::wstring& b);

// ---- files ----
// A whole file of 1 to kTemplateFileMaxBytes bytes.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
// Bytes as text: FF FE starts UTF-16LE (an odd last byte ignored), anything
// else is UTF-8 with or without its mark (malformed sequences become U+FFFD).
bool DecodeTemplateText(const std::string& bytes, std::wstring& text);
bool ReadTextFileAuto(const std::wstring& path, std::wstring& text);
// UTF-8 with the mark. The bytes go to a temporary file in the same folder
// (its name does not end in ".tmncurve", so a scan never reads it) that is
// renamed over the target: a failed write leaves the old file whole.
bool WriteUtf8TextFile(const std::wstring& path, const std::wstring& text);
// The file's text for a template's keys; false (nothing written) below two keys.
bool FormatTemplateFile(const SpeedCurveTemplate& tmpl, std::wstring& text);
// The keys of a template file's text (the strict curve reader; the header
// line is not required). `tooManyKeys` (when given) tells a file refused for
// holding more than kMaxSpeedCurveKeyCount keys.
bool ParseTemplateFile(const std::wstring& text, SpeedCurveTemplate& tmpl, bool* tooManyKeys = nullptr);
bool WriteTemplateFile(const std::wstring& path, const SpeedCurveTemplate& tmpl);
// Resets the template and reads its keys; name and path stay empty.
bool ReadTemplateFile(const std::wstring& path, SpeedCurveTemplate& tmpl, bool* tooManyKeys = nullptr);

// ---- library operations ----
// Under a free name made from the template's name; sets tmpl.path.
bool SaveTemplateToFolder(SpeedCurveTemplate& tmpl, const std::wstring& folder);
bool SaveTemplateToLibrary(SpeedCurveTemplate& tmpl);
// Appends every readable template file below the folder (depth first, in
// listing order; links to folders are not followed; unreadable files skipped).
void ScanTemplateFolder(const std::wstring& folder, std::vector<SpeedCurveTemplate>& list);
// Stable sort by name without regard to case, ties by path code unit by code unit.
void SortTemplates(std::vector<SpeedCurveTemplate>& list);
// Moves the file to a free name made from newName in its own folder (the
// library folder when the path has none). True without a move when the
// target is the current path (compared without regard to case); newPath
// gets the path the file has afterwards.
bool RenameTemplateFile(const std::wstring& path, const std::wstring& newName, const std::wstring& libraryFolder,
                        std::wstring& newPath);
// Path up to its last separator; empty when it has none.
std::wstring TemplateFolderOfPath(const std::wstring& path);
// File name without its last extension.
std::wstring FileTitleOfPath(const std::wstring& path);
