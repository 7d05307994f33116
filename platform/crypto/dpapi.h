#pragma once
// The data-protection calls of the Windows crypto API: a blob that only the
// same user can turn back into its bytes.
//
// Here a blob is sealed with AES-256-GCM under a random key of the user, kept
// in the owner-only file "vorlane-protect/<uid>.key" of the user's
// application-data folder (created on first use). The optional entropy is
// authenticated with the blob, never stored: unprotecting needs the same
// entropy. A blob of another user, or one changed in any byte, does not
// unprotect (ERROR_INVALID_DATA), as on the host.
#include "win_system.h"
#include "win_types.h"

typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
} DATA_BLOB, CRYPT_INTEGER_BLOB, *PDATA_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1
#define CRYPTPROTECT_LOCAL_MACHINE 0x4

// Protects `in` into `out`, whose pbData is LocalAlloc'ed (free it with
// LocalFree). `description` (may be null) travels in the blob. Prompts are
// never shown; CRYPTPROTECT_LOCAL_MACHINE is refused (ERROR_NOT_SUPPORTED).
// FALSE with the last error when the key cannot be made or read
// (ERROR_ACCESS_DENIED for a key file that others may read or that is not the
// user's).
BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
// Reverses CryptProtectData; `description` (optional) gets a LocalAlloc'ed
// copy of the blob's description.
BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
