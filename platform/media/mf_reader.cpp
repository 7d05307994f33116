// MFCreateSourceReaderFromURL: the arguments are checked here and the file is
// opened by the decoder module, loaded from this library's folder on first use.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "mf_api.h"
#include "mf_decoder_entry.h"
#include "win_error.h"
#include "win_files.h"

namespace {

vorlane::media::OpenSourceReader LoadDecoder() {
  static vorlane::media::OpenSourceReader entry = nullptr;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<const void*>(&LoadDecoder), &self) || !self.dli_fname) return;
    std::string path = self.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + vorlane::media::kDecoderModule;
    // Kept loaded for the process: readers it made may outlive any caller.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module)
      entry = reinterpret_cast<vorlane::media::OpenSourceReader>(::dlsym(module, vorlane::media::kDecoderEntry));
  });
  return entry;
}

}  // namespace

HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes*, IMFSourceReader** reader) {
  if (!reader) return E_INVALIDARG;
  *reader = nullptr;
  if (!url || !*url) return E_INVALIDARG;
  const vorlane::media::OpenSourceReader open = LoadDecoder();
  if (!open) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return open(vorlane::win::ToNativePath(url).c_str(), reader);
}
