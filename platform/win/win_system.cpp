/*
 * Stands in for three Win32 system services on top of the C library and the host name. The memory
 * calls wrap the C heap, so blocks handed out by LocalAlloc have to go back through LocalFree.
 */
#include "win_system.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "win_error.h"
#include "win_text.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes still allocates one, so a null result means only that memory ran out.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One byte is held back from gethostname, so the zeroed array stays terminated even if the name
  // is cut.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  std::string name(host);
  name = name.substr(0, name.find('.'));
  const std::wstring wide = vorlane::win::FromUtf8(name);
  const DWORD length = static_cast<DWORD>(wide.size());
  // On input *size counts the terminator: "studio.local" becomes "studio", length 6, and needs
  // *size of at least 7.
  if (length > MAX_COMPUTERNAME_LENGTH || !buffer || *size <= length) {
    *size = length + 1;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  *size = length;
  return TRUE;
}
