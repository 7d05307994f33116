// Media types, samples, memory buffers and the start-up calls of the media stand-in.
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "mf_api.h"

namespace {

// Supplies reference-counted media objects and small process-level calls. The creation functions
// allocate a type, sample or buffer and hand the caller a pointer that Release gives up. A type
// keeps attributes under GUID keys; a sample holds references to byte buffers and joins them into
// one when a reader asks for contiguous data. Results travel as HRESULTs, with getters writing
// through the pointer they are given. The identifiers made here differ only in their first field,
// so each id must stay distinct.
constexpr GUID MediaGuid(std::uint32_t id) { return GUID{id, 0x4D46, 0x5652, {0x56, 0x4F, 0x52, 0x4C, 0x41, 0x4E, 0x45, 0x00}}; }

struct GuidLess {
  // Byte order need not match numeric order; the maps only need a consistent ordering that agrees
  // with operator== below.
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

class MediaType final : public IMFMediaType {
 public:
  HRESULT SetGUID(REFGUID key, REFGUID value) override {
    m_guids[key] = value;
    return S_OK;
  }
  // On failure the output is left untouched, so a caller must check the result before using it.
  HRESULT GetGUID(REFGUID key, GUID* value) override {
    const auto found = m_guids.find(key);
    if (!value) return E_INVALIDARG;
    if (found == m_guids.end()) return MF_E_ATTRIBUTENOTFOUND;
    *value = found->second;
    return S_OK;
  }
  HRESULT SetUINT32(REFGUID key, UINT32 value) override {
    m_values[key] = value;
    return S_OK;
  }
  // A missing key leaves the caller's variable as it was, which lets a caller preset a default:
  // the source reader starts its bit depth at 32 and keeps that when the attribute is absent.
  HRESULT GetUINT32(REFGUID key, UINT32* value) override {
    const auto found = m_values.find(key);
    if (!value) return E_INVALIDARG;
    if (found == m_values.end()) return MF_E_ATTRIBUTENOTFOUND;
    *value = found->second;
    return S_OK;
  }

 private:
  std::map<GUID, GUID, GuidLess> m_guids;
  std::map<GUID, UINT32, GuidLess> m_values;
};

class MemoryBuffer final : public IMFMediaBuffer {
 public:
  // The bytes are not cleared, as the system's are not: every writer fills
  // what it sets as the current length.
  explicit MemoryBuffer(DWORD maxLength) : m_bytes(new (std::nothrow) BYTE[maxLength]), m_size(maxLength) {}
  // A constructor cannot return an HRESULT, so MFCreateMemoryBuffer asks this before handing the
  // object out.
  bool Allocated() const { return m_bytes != nullptr; }
  // Gives direct access to the buffer's own storage, without a copy or mutual exclusion. The
  // pointer is good only while a reference keeps the buffer alive.
  HRESULT Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override {
    if (!data) return E_INVALIDARG;
    *data = m_bytes.get();
    if (maxLength) *maxLength = m_size;
    if (currentLength) *currentLength = m_length;
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetCurrentLength(DWORD* length) override {
    if (!length) return E_INVALIDARG;
    *length = m_length;
    return S_OK;
  }
  HRESULT SetCurrentLength(DWORD length) override {
    // Keeps m_length within m_size, the bound that readers of the current length rely on.
    if (length > m_size) return E_INVALIDARG;
    m_length = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* length) override {
    if (!length) return E_INVALIDARG;
    *length = m_size;
    return S_OK;
  }

 private:
  std::unique_ptr<BYTE[]> m_bytes;
  DWORD m_size = 0;
  DWORD m_length = 0;
};

class Sample final : public IMFSample {
 public:
  ~Sample() override {
    for (IMFMediaBuffer* b : m_buffers) b->Release();
  }
  HRESULT AddBuffer(IMFMediaBuffer* buffer) override {
    if (!buffer) return E_INVALIDARG;
    // The sample takes its own reference, so the caller still has to release the one it holds.
    buffer->AddRef();
    m_buffers.push_back(buffer);
    return S_OK;
  }
  HRESULT GetBufferCount(DWORD* count) override {
    if (!count) return E_INVALIDARG;
    *count = static_cast<DWORD>(m_buffers.size());
    return S_OK;
  }
  // The caller receives an extra reference and must release it. Joining changes the sample, so
  // GetBufferCount then reports 1.
  HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override {
    if (!buffer) return E_INVALIDARG;
    *buffer = nullptr;
    if (m_buffers.empty()) return E_FAIL;
    if (m_buffers.size() > 1) {
      // Joined once; the sample then holds the one buffer, as the system's does.
      std::uint64_t total = 0;
      for (IMFMediaBuffer* b : m_buffers) {
        DWORD n = 0;
        b->GetCurrentLength(&n);
        total += n;
      }
      // The sum is kept in 64 bits so that this check comes before narrowing to a DWORD.
      if (total > 0xFFFFFFFFu) return E_OUTOFMEMORY;
      IMFMediaBuffer* joined = nullptr;
      // Allocation precedes any release, so a failure here leaves the original buffers in the
      // sample.
      if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(total), &joined))) return E_OUTOFMEMORY;
      BYTE* to = nullptr;
      joined->Lock(&to, nullptr, nullptr);
      for (IMFMediaBuffer* b : m_buffers) {
        BYTE* from = nullptr;
        DWORD n = 0;
        b->Lock(&from, nullptr, &n);
        // Parts land end to end: with lengths 100 and 60, the second is copied to offset 100 of a
        // 160-byte buffer.
        if (n) std::memcpy(to, from, n);
        to += n;
        b->Unlock();
        b->Release();
      }
      joined->SetCurrentLength(static_cast<DWORD>(total));
      // The old pointers were released in the loop, and the list takes over the reference that
      // came with creating the joined buffer.
      m_buffers.assign(1, joined);
    }
    m_buffers.front()->AddRef();
    *buffer = m_buffers.front();
    return S_OK;
  }
  HRESULT SetSampleTime(LONGLONG time) override {
    m_time = time;
    return S_OK;
  }
  HRESULT GetSampleTime(LONGLONG* time) override {
    if (!time) return E_INVALIDARG;
    *time = m_time;
    return S_OK;
  }
  HRESULT SetSampleDuration(LONGLONG duration) override {
    m_duration = duration;
    return S_OK;
  }
  HRESULT GetSampleDuration(LONGLONG* duration) override {
    if (!duration) return E_INVALIDARG;
    *duration = m_duration;
    return S_OK;
  }

 private:
  // Each entry carries one reference, released by the destructor.
  std::vector<IMFMediaBuffer*> m_buffers;
  // The source reader fills these at 10,000,000 units per second, so 24000 frames at 48000 Hz last
  // 5,000,000.
  LONGLONG m_time = 0, m_duration = 0;
};

}  // namespace

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const GUID GUID_NULL{};
const GUID MF_MT_MAJOR_TYPE = MediaGuid(1);
const GUID MF_MT_SUBTYPE = MediaGuid(2);
const GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = MediaGuid(3);
const GUID MF_MT_AUDIO_NUM_CHANNELS = MediaGuid(4);
const GUID MF_MT_AUDIO_BITS_PER_SAMPLE = MediaGuid(5);
const GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = MediaGuid(6);
const GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = MediaGuid(7);
const GUID MFMediaType_Audio = MediaGuid(0x100);
const GUID MFAudioFormat_Float = MediaGuid(0x101);
const GUID MFAudioFormat_PCM = MediaGuid(0x102);
const GUID MFAudioFormat_MP3 = MediaGuid(0x103);
const GUID MF_PD_DURATION = MediaGuid(0x200);

ULONG MFObject::AddRef() { return ++m_refs; }

ULONG MFObject::Release() {
  // The count is copied out because m_refs is gone once the object deletes itself.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_INVALIDARG;
  value->vt = VT_EMPTY;
  value->uhVal = 0;
  return S_OK;
}

namespace {
// COM's apartment of each thread: the depth of its CoInitializeEx calls.
thread_local int tComDepth = 0;
}  // namespace

// S_FALSE is still a success and still raises the depth, so it needs its own CoUninitialize; a
// refused mode does not.
HRESULT CoInitializeEx(void*, DWORD coInit) {
  if (coInit != COINIT_MULTITHREADED) return E_INVALIDARG;
  return tComDepth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // A surplus call leaves the depth at zero instead of making it negative.
  if (tComDepth > 0) --tComDepth;
}

HRESULT MFStartup(ULONG version, DWORD) { return version == MF_VERSION ? S_OK : MF_E_NOT_INITIALIZED; }

HRESULT MFCreateMediaType(IMFMediaType** type) {
  if (!type) return E_INVALIDARG;
  *type = new (std::nothrow) MediaType();
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateSample(IMFSample** sample) {
  if (!sample) return E_INVALIDARG;
  *sample = new (std::nothrow) Sample();
  return *sample ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
  if (!buffer) return E_INVALIDARG;
  auto* made = new (std::nothrow) MemoryBuffer(maxLength);
  // The wrapper can exist without its bytes; it is then released, so the caller gets either a
  // usable buffer or null.
  if (made && !made->Allocated()) {
    made->Release();
    made = nullptr;
  }
  *buffer = made;
  return made ? S_OK : E_OUTOFMEMORY;
}
