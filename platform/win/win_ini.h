#pragma once
// Private profile (INI) files with the Win32 rules.
//
// Format: "[section]" lines open a section; "key=value" lines inside one are
// entries (a line without '=' is a key with an empty value); lines starting
// with ';' are comments; lines before the first section are ignored. Section
// and key names match case-insensitively (ASCII, Latin-1, Greek and Cyrillic
// letters); names and values are trimmed of blanks. When a section or a key
// appears twice, the first one counts.
//
// Files are UTF-8 (with or without BOM) or UTF-16LE with BOM, with CRLF or LF
// line ends; a write keeps the encoding and the line-end style the file had,
// and every line it does not change byte for byte. A file the functions create
// is UTF-8 without BOM with CRLF line ends, as a Windows build of the host would
// write it, so settings files move between the two unchanged. A file larger
// than 16 MiB, a UTF-16BE file or one that is not a regular file (a FIFO is
// never waited on) is unreadable: reads give the defaults and writes fail. A
// line longer than 64 KiB (in the file's encoding, without its line end) is
// read as its first 64 KiB, and writes keep it as it is; a write whose own
// line would be longer is refused (ERROR_INVALID_PARAMETER), so what is
// written reads back whole. Paths may use '/' or '\\'.
//
// Writes replace the whole file through vorlane::win::ReplaceFileBytes: a
// reader in another process sees the file before or after a write, never a
// part of it, and a read-only file is not written (ERROR_ACCESS_DENIED).

#include <cstddef>
#include <string>

#include "win_files.h"
#include "win_types.h"

// Section and key given: copies the value (without one pair of surrounding
// double or single quotes) or, when the file, section or key is missing, the
// default without its trailing blanks (null acts as ""). The copy is cut to
// size-1 characters; returns the number of characters copied.
// Section or key null: lists the section names (null section) or the key names
// of the section (null key), each zero-terminated, with one more zero after the
// last; returns the characters copied without that final zero. When the list
// does not fit, the last name is cut, two zeros end the buffer and size-2 is
// returned.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR path);
// The value read as an optional sign and decimal digits up to the first other
// character (wrapping modulo 2^32); 0 when the value has no digits; the
// default only when the file, section or key is missing.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR path);
// Sets the entry, replacing only the key's line, appending the key after the
// last entry of its section, or appending the section at the end of the file.
// A null value deletes the key's line; a null key deletes the section up to the
// next one. Creates a missing file but not its folder. Names and values with
// line breaks are refused (ERROR_INVALID_PARAMETER). All three null is a
// cache flush on Win32 and succeeds here with nothing to do.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path);

namespace vorlane::win {

// One change of WritePrivateProfileStringW's kind: a value to set, a null
// value to delete the key, a null key to delete the section.
//
// Like Win32, a plain update touches only the first line of a key that is
// repeated, so deleting a key shows the copy it hid. With `everyCopy` the
// key's other lines go too, in every section of that name: after the update
// the file holds the key once (value set) or not at all (value null), which a
// caller needs when a hidden copy must not come back, or is a secret.
struct ProfileUpdate {
  LPCWSTR section;
  LPCWSTR key;
  LPCWSTR value;
  bool everyCopy = false;
};

// One key to look up, and what was found.
struct ProfileValue {
  LPCWSTR section;
  LPCWSTR key;
  std::wstring value;  // without one pair of surrounding quotes, uncut; empty when not found
  bool found = false;  // false when the file, the section or the key is missing
};

// Looks every key up, with GetPrivateProfileStringW's rules, in one read of
// the file: the values come from one version of it even while another
// process replaces it.
void GetPrivateProfileStrings(ProfileValue* values, std::size_t count, LPCWSTR path);

// Applies the updates in order, each as WritePrivateProfileStringW would, but
// reads and replaces the file once: another process sees all of them or none.
// Nothing is written when one is refused (then FALSE with its error), or when
// the file's bytes would not change.
// `flush`: when the file's folder is flushed (see ReplaceFileBytes).
BOOL WritePrivateProfileStrings(const ProfileUpdate* updates, std::size_t count, LPCWSTR path,
                                FolderFlush flush = FolderFlush::BeforeReturn);

}  // namespace vorlane::win
