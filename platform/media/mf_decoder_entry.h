#pragma once
// The decoder module: the source reader over FFmpeg lives in a library of its
// own, next to the media library, which loads it on the first file opened.
// FFmpeg's libraries and the hundred-odd they need would otherwise load into
// every process that links the media library (the host, every test program)
// and cost each start about a tenth of a second, more under the sanitizers.
#include "mf_api.h"

namespace vorlane::media {

constexpr const char* kDecoderModule = "libplatform_media_decoder.so";
constexpr const char* kDecoderEntry = "VorlaneOpenSourceReader";

// Opens the file at a native path as MFCreateSourceReaderFromURL promises;
// `reader` is not null.
using OpenSourceReader = HRESULT (*)(const char* path, IMFSourceReader** reader);

}  // namespace vorlane::media
