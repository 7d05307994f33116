#pragma once
// The system's message texts, local memory blocks and the computer's name.
#include "win_locale.h"
#include "win_types.h"

typedef HANDLE HLOCAL;

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Memory that system calls hand to their caller (FormatMessageW's
// FORMAT_MESSAGE_ALLOCATE_BUFFER, CryptProtectData's blobs); freed with
// LocalFree, which returns null on success and accepts null.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_BUFFER_OVERFLOW 111L

// Only FORMAT_MESSAGE_FROM_SYSTEM is served, with the texts of the error
// codes this stand-in reports (the Win32 ones and WinHTTP's 12001-12185);
// each ends in "\r\n" as the system's do. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is taken as a LPWSTR* that gets a
// LocalAlloc'ed text. Returns the text's length without its terminator, or 0
// with ERROR_MR_MID_NOT_FOUND for a code without a text (and
// ERROR_INSUFFICIENT_BUFFER when it does not fit in `size`). `language` and
// `arguments` are ignored: the texts are English.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD language, LPWSTR buffer, DWORD size,
                     void* arguments);

#define MAX_COMPUTERNAME_LENGTH 15

// The computer's name: the host name, up to its first dot. A name longer than
// MAX_COMPUTERNAME_LENGTH, or one that does not fit in *size characters with
// its terminator, fails with ERROR_BUFFER_OVERFLOW and *size set to the
// characters needed; on success *size is the name's length.
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
