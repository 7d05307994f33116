#pragma once
// Media Foundation and COM: the part the plug-in's audio decoding calls (the
// source reader, media types, samples and buffers), under the system's names.
// The source reader decodes through FFmpeg; only regular files open, read
// through the file itself (never a URL or another protocol), and only the
// formats the plug-in offers are recognised: WAVE, MP3, MPEG-4 audio (mp4,
// m4a), raw ADTS AAC and Windows Media Audio. Decoded audio is delivered as
// the type set on the reader: 32-bit float, interleaved, at the requested
// rate and 1 or 2 channels (a mono source asked for 2 gives two equal copies).
//
// The objects are reference counted as COM's are: every object a call hands
// out carries one reference the caller releases.
#include <cstdint>

#include "win_types.h"

typedef std::uint32_t UINT32;

// A GUID as the system lays it out; the media stand-in's identifiers differ
// from the system's values but are used only by name.
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};
typedef const GUID& REFGUID;
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

extern const GUID GUID_NULL;
// Attribute keys of a media type.
extern const GUID MF_MT_MAJOR_TYPE;
extern const GUID MF_MT_SUBTYPE;
extern const GUID MF_MT_AUDIO_SAMPLES_PER_SECOND;
extern const GUID MF_MT_AUDIO_NUM_CHANNELS;
extern const GUID MF_MT_AUDIO_BITS_PER_SAMPLE;
extern const GUID MF_MT_AUDIO_BLOCK_ALIGNMENT;
extern const GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND;
// Values of MF_MT_MAJOR_TYPE and MF_MT_SUBTYPE.
extern const GUID MFMediaType_Audio;
extern const GUID MFAudioFormat_Float;
extern const GUID MFAudioFormat_PCM;
extern const GUID MFAudioFormat_MP3;
// The presentation attribute of a source: its duration (VT_UI8, 100 ns units).
extern const GUID MF_PD_DURATION;

#define MF_VERSION 0x00020070
#define MFSTARTUP_FULL 0
#define COINIT_MULTITHREADED 0x0
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

#define MF_SOURCE_READER_FIRST_AUDIO_STREAM ((DWORD)0xFFFFFFFD)
#define MF_SOURCE_READER_MEDIASOURCE ((DWORD)0xFFFFFFFF)
#define MF_SOURCE_READERF_ERROR 0x00000001
#define MF_SOURCE_READERF_ENDOFSTREAM 0x00000002

// Failure codes of the media calls.
#define MF_E_INVALIDMEDIATYPE ((HRESULT)0xC00D36B4L)
#define MF_E_INVALIDREQUEST ((HRESULT)0xC00D36B2L)
#define MF_E_ATTRIBUTENOTFOUND ((HRESULT)0xC00D36E6L)
#define MF_E_INVALID_FILE_FORMAT ((HRESULT)0xC00D3E8CL)
#define MF_E_UNSUPPORTED_BYTESTREAM_TYPE ((HRESULT)0xC00D36C4L)
#define MF_E_NOT_INITIALIZED ((HRESULT)0xC00D36B6L)
#define MF_E_INVALIDSTREAMNUMBER ((HRESULT)0xC00D36B3L)
#define HRESULT_FROM_WIN32(e) ((HRESULT)((e) <= 0 ? (e) : (((e)&0x0000FFFF) | 0x80070000)))

// The property value the reader's presentation attributes come in.
enum VARENUM : std::uint16_t { VT_EMPTY = 0, VT_I8 = 20, VT_UI8 = 21 };
struct PROPVARIANT {
  std::uint16_t vt = VT_EMPTY;
  union {
    LONGLONG hVal;
    ULONGLONG uhVal;
  };
  PROPVARIANT() : uhVal(0) {}
};
HRESULT PropVariantClear(PROPVARIANT* value);

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT MFStartup(ULONG version, DWORD flags);

// The common base of the media objects: COM's reference counting.
class MFObject {
 public:
  ULONG AddRef();
  ULONG Release();

 protected:
  MFObject() = default;
  virtual ~MFObject() = default;
  MFObject(const MFObject&) = delete;
  MFObject& operator=(const MFObject&) = delete;

 private:
  std::uint32_t m_refs = 1;
};

// A media type: a set of attributes, each a GUID or an unsigned 32-bit value.
class IMFMediaType : public MFObject {
 public:
  virtual HRESULT SetGUID(REFGUID key, REFGUID value) = 0;
  virtual HRESULT GetGUID(REFGUID key, GUID* value) = 0;
  virtual HRESULT SetUINT32(REFGUID key, UINT32 value) = 0;
  // MF_E_ATTRIBUTENOTFOUND when the key is not set.
  virtual HRESULT GetUINT32(REFGUID key, UINT32* value) = 0;
};

// A block of memory: Lock gives its address, its capacity and the bytes it holds.
class IMFMediaBuffer : public MFObject {
 public:
  virtual HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetCurrentLength(DWORD* length) = 0;
  virtual HRESULT SetCurrentLength(DWORD length) = 0;
  virtual HRESULT GetMaxLength(DWORD* length) = 0;
};

// A sample: buffers in order, a time and a duration (100 ns units).
class IMFSample : public MFObject {
 public:
  virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;
  virtual HRESULT GetBufferCount(DWORD* count) = 0;
  // One buffer holding the bytes of all buffers in order.
  virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
  virtual HRESULT SetSampleTime(LONGLONG time) = 0;
  virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
  virtual HRESULT SetSampleDuration(LONGLONG duration) = 0;
  virtual HRESULT GetSampleDuration(LONGLONG* duration) = 0;
};

class IMFAttributes;

class IMFSourceReader : public MFObject {
 public:
  // Accepted: audio, MFAudioFormat_Float, 32 bits, 1 or 2 channels, a rate of
  // 1 to 384000 Hz (block alignment, when set, channels times 4).
  // MF_E_INVALIDMEDIATYPE otherwise.
  virtual HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) = 0;
  // The type set, or before that the stream's own rate and channel count as float.
  virtual HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
  // The next decoded sample with its time (the decoded frame's own time, not a
  // count of what was read). At the end, MF_SOURCE_READERF_ENDOFSTREAM and no sample.
  virtual HRESULT ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                             LONGLONG* timestamp, IMFSample** sample) = 0;
  // Seeks (time format GUID_NULL, a VT_I8 in 100 ns units) to the packet at
  // or before the time; the samples then read carry their true times.
  virtual HRESULT SetCurrentPosition(REFGUID timeFormat, const PROPVARIANT& position) = 0;
  // MF_PD_DURATION of MF_SOURCE_READER_MEDIASOURCE, when the container gives one.
  virtual HRESULT GetPresentationAttribute(DWORD stream, REFGUID key, PROPVARIANT* value) = 0;
};

// Opens a regular file for decoding. The URL is a path ('/' or '\\'); a path
// naming no regular file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
// ERROR_ACCESS_DENIED or ERROR_INVALID_PARAMETER (a folder, a FIFO, a device),
// a file of no offered format MF_E_UNSUPPORTED_BYTESTREAM_TYPE, and one
// without a decodable audio stream MF_E_INVALID_FILE_FORMAT; when the decoder
// module cannot be loaded, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND).
HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader);
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);

// The sink writer: MP3 files (one stream of MFAudioFormat_MP3, 1 or 2
// channels, the bit rate from MF_MT_AUDIO_AVG_BYTES_PER_SECOND) encoded by
// LAME from 16-bit PCM samples, constant bit rate, without tag frames. The
// file at the URL is created (or emptied) when the writer is made.
class IMFSinkWriter : public MFObject {
 public:
  virtual HRESULT AddStream(IMFMediaType* outputType, DWORD* streamIndex) = 0;
  // MFAudioFormat_PCM, 16 bits, the output's channels and rate. A rate MP3
  // has no frames for (8000, 11025, 12000, 16000, 22050, 24000, 32000,
  // 44100 and 48000 Hz are its rates) gives MF_E_INVALIDMEDIATYPE.
  virtual HRESULT SetInputMediaType(DWORD streamIndex, IMFMediaType* inputType, IMFAttributes* parameters) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) = 0;
  // Encodes what is left and closes the file.
  virtual HRESULT Finalize() = 0;
};
HRESULT MFCreateSinkWriterFromURL(LPCWSTR url, void* byteStream, IMFAttributes* attributes, IMFSinkWriter** writer);
