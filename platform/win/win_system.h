#pragma once
// The system's message texts, local memory blocks and the computer's name.
#include "win_error.h"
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

#define ERROR_BUFFER_OVERFLOW 111L

#define MAX_COMPUTERNAME_LENGTH 15

// The computer's name: the host name, up to its first dot. A name longer than
// MAX_COMPUTERNAME_LENGTH, or one that does not fit in *size characters with
// its terminator, fails with ERROR_BUFFER_OVERFLOW and *size set to the
// characters needed; on success *size is the name's length.
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
