/*
 * Seals a caller's bytes for one user and opens them again. Both public calls check their
 * arguments, fetch the user's key through LoadKey and run Seal over the payload, with the header
 * and the entropy as additional data. LoadKey turns to the key file when its process-wide map has
 * no entry, and creates the file when it is absent. The offsets computed in CryptUnprotectData
 * must mirror the order in which CryptProtectData lays out the blob.
 */
#include "dpapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win_error.h"
#include "win_folders.h"
#include "win_text.h"

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr char kMagic[4] = {'V', 'D', 'P', '1'};
// Header: magic, the owner's uid, the description's byte count, then the
// description (UTF-8), the nonce, the sealed bytes and the tag.
constexpr std::size_t kFixedHeader = 4 + 4 + 4;
// A description is a caption, not data.
constexpr std::size_t kMaxDescriptionBytes = 4096;

using Key = std::array<unsigned char, kKeyBytes>;

// Held while the key file is read or created as well, so threads of one process do not race to
// make it.
std::mutex g_keyMutex;
std::map<std::string, Key> g_keys;  // by key file, so a changed profile folder gets its own key

// Least significant byte first on any host, so 0x0102 is stored as 02 01 00 00; GetU32 is the
// inverse.
void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool KeyFilePath(std::string& folder, std::string& file) {
  wchar_t appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData) != 0)
    return false;
  folder = vorlane::win::ToUtf8(appData) + "/vorlane-protect";
  // The effective uid in the name is the same id that ReadKeyFile demands as the owner and that
  // the blob's header carries.
  file = folder + "/" + std::to_string(static_cast<unsigned long>(::geteuid())) + ".key";
  return true;
}

// Reads a key file that is the user's alone; errno-like codes.
int ReadKeyFile(const std::string& file, Key& key) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ELOOP ? EACCES : errno;
  struct stat st {};
  int error = 0;
  // The checks run on the open descriptor, so they concern the very file that is read. 077 masks
  // the group and other bits: mode 0600 passes, 0640 gives EACCES.
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    error = EACCES;
  } else if (st.st_size != static_cast<off_t>(kKeyBytes)) {
    error = EINVAL;
  } else {
    std::size_t got = 0;
    // read may deliver less than asked, so it repeats until all 32 bytes are in; a file that ends
    // earlier gives EINVAL.
    while (got < kKeyBytes) {
      const ssize_t n = ::read(fd, key.data() + got, kKeyBytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EINVAL;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return error;
}

// Writes a new key under a temporary name and links it into place, so two
// processes that start at once end up with the one key that won.
int CreateKeyFile(const std::string& folder, const std::string& file) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st {};
  // mkdir accepts whatever already has the name, so it is inspected here; lstat does not follow a
  // link, which therefore fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return EACCES;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return errno;
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return EIO;
  std::array<unsigned char, 8> suffix{};
  RAND_bytes(suffix.data(), static_cast<int>(suffix.size()));
  std::string temporary = file + ".";
  for (unsigned char c : suffix) temporary += "0123456789abcdef"[c & 15];
  // O_EXCL makes the open fail when the name exists, so the key is not written into an older file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  int error = 0;
  // The bytes are synced before link gives them their final name, so that name does not show a
  // half-written key.
  if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
    error = errno ? errno : EIO;
  else if (::fsync(fd) != 0)
    error = errno;
  ::close(fd);
  // link does not replace an existing file, as rename would. EEXIST means another process was
  // first, which counts as success because LoadKey then reads back whichever key is in place.
  if (!error && ::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST) error = errno;
  ::unlink(temporary.c_str());
  OPENSSL_cleanse(key.data(), key.size());
  return error;
}

DWORD LoadKey(Key& key) {
  std::string folder, file;
  if (!KeyFilePath(folder, file)) return ERROR_PATH_NOT_FOUND;
  std::lock_guard<std::mutex> lock(g_keyMutex);
  const auto cached = g_keys.find(file);
  if (cached != g_keys.end()) {
    key = cached->second;
    return ERROR_SUCCESS;
  }
  int error = ReadKeyFile(file, key);
  // Creation follows a missing file and no other error: replacing a key that is present but
  // refused would leave the blobs sealed under it unreadable.
  if (error == ENOENT) {
    error = CreateKeyFile(folder, file);
    if (!error) error = ReadKeyFile(file, key);
  }
  if (error == EACCES || error == EPERM) return ERROR_ACCESS_DENIED;
  if (error) return ERROR_INVALID_DATA;
  g_keys[file] = key;
  return ERROR_SUCCESS;
}

std::vector<unsigned char> EntropyBytes(const DATA_BLOB* entropy) {
  if (!entropy || !entropy->pbData || entropy->cbData == 0) return {};
  return std::vector<unsigned char>(entropy->pbData, entropy->pbData + entropy->cbData);
}

// One AES-256-GCM pass; the additional data is the blob's header and the entropy.
bool Seal(bool encrypt, const Key& key, const unsigned char* nonce, const std::vector<unsigned char>& aad,
          const unsigned char* in, std::size_t size, unsigned char* out, unsigned char* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce, encrypt ? 1 : 0) == 1;
  // A null output tells OpenSSL that these bytes are additional data, authenticated but not
  // encrypted. They must go in before the payload.
  if (ok && !aad.empty()) ok = EVP_CipherUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1;
  if (ok && size > 0) ok = EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(size)) == 1;
  // Opening needs the expected tag before the final call, which compares it and fails on a
  // mismatch; sealing can fetch the tag only after that call.
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1;
  if (ok) ok = EVP_CipherFinal_ex(ctx, out + size, &n) == 1;
  if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BYTE* CopyToLocal(const unsigned char* data, std::size_t size) {
  auto* copy = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
  if (copy && size) std::memcpy(copy, data, size);
  return copy;
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                      DWORD flags, DATA_BLOB* out) {
  if (!in || !out || (in->cbData && !in->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & CRYPTPROTECT_LOCAL_MACHINE) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  const std::string text = description ? vorlane::win::ToUtf8(description) : std::string();
  // The limit keeps the payload within the int that EVP_CipherUpdate takes and the whole blob
  // within a DWORD.
  if (text.size() > kMaxDescriptionBytes || in->cbData > 0x7fffff00u) return Fail(ERROR_INVALID_PARAMETER);
  Key key{};
  if (const DWORD error = LoadKey(key)) return Fail(error);

  std::vector<unsigned char> blob(kMagic, kMagic + 4);
  PutU32(blob, static_cast<std::uint32_t>(::geteuid()));
  PutU32(blob, static_cast<std::uint32_t>(text.size()));
  blob.insert(blob.end(), text.begin(), text.end());
  // Copied before the nonce is appended: magic, uid and description are readable in the blob but
  // covered by the tag.
  std::vector<unsigned char> aad = blob;
  const std::vector<unsigned char> extra = EntropyBytes(entropy);
  aad.insert(aad.end(), extra.begin(), extra.end());
  // With a 5-byte description and 100 payload bytes the nonce is at 17, the sealed bytes at 29 and
  // the tag at 129, 145 bytes in all.
  const std::size_t nonceAt = blob.size();
  blob.resize(nonceAt + kNonceBytes + in->cbData + kTagBytes);
  // Each blob needs a fresh nonce, since GCM loses its protection when one repeats under the same
  // key.
  if (RAND_bytes(blob.data() + nonceAt, kNonceBytes) != 1) return Fail(ERROR_GEN_FAILURE);
  const bool sealed = Seal(true, key, blob.data() + nonceAt, aad, in->pbData, in->cbData,
                           blob.data() + nonceAt + kNonceBytes, blob.data() + nonceAt + kNonceBytes + in->cbData);
  OPENSSL_cleanse(key.data(), key.size());
  if (!sealed) return Fail(ERROR_GEN_FAILURE);
  out->pbData = CopyToLocal(blob.data(), blob.size());
  if (!out->pbData) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  out->cbData = static_cast<DWORD>(blob.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                        DWORD flags, DATA_BLOB* out) {
  if (!in || !out || (in->cbData && !in->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & CRYPTPROTECT_LOCAL_MACHINE) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  if (description) *description = nullptr;
  const unsigned char* p = in->pbData;
  const std::size_t size = in->cbData;
  // The smallest blob has 12 + 12 + 16 = 40 bytes. Testing this first keeps the reads of p in
  // bounds and the subtractions below from wrapping.
  if (size < kFixedHeader + kNonceBytes + kTagBytes || std::memcmp(p, kMagic, 4) != 0)
    return Fail(ERROR_INVALID_DATA);
  if (GetU32(p + 4) != static_cast<std::uint32_t>(::geteuid())) return Fail(ERROR_INVALID_DATA);
  const std::size_t textBytes = GetU32(p + 8);
  // The length is still unauthenticated here, so it is bounded before offsets are derived from it:
  // a 60-byte blob allows at most 20.
  if (textBytes > kMaxDescriptionBytes || textBytes > size - kFixedHeader - kNonceBytes - kTagBytes)
    return Fail(ERROR_INVALID_DATA);
  const std::size_t nonceAt = kFixedHeader + textBytes;
  const std::size_t sealedBytes = size - nonceAt - kNonceBytes - kTagBytes;
  Key key{};
  if (const DWORD error = LoadKey(key)) return Fail(error);
  std::vector<unsigned char> aad(p, p + nonceAt);
  const std::vector<unsigned char> extra = EntropyBytes(entropy);
  aad.insert(aad.end(), extra.begin(), extra.end());
  // The spare 16 bytes keep the buffer non-empty for an empty payload.
  std::vector<unsigned char> plain(sealedBytes + 16);
  std::array<unsigned char, kTagBytes> tag{};
  std::memcpy(tag.data(), p + nonceAt + kNonceBytes + sealedBytes, kTagBytes);
  const bool opened = Seal(false, key, p + nonceAt, aad, p + nonceAt + kNonceBytes, sealedBytes, plain.data(), tag.data());
  OPENSSL_cleanse(key.data(), key.size());
  // Nothing decrypted reaches the caller unless the tag matched.
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Fail(ERROR_INVALID_DATA);
  }
  out->pbData = CopyToLocal(plain.data(), sealedBytes);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!out->pbData) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  out->cbData = static_cast<DWORD>(sealedBytes);
  // The description is a side result: if its copy cannot be allocated, *description stays null and
  // the call still succeeds.
  if (description) {
    const std::wstring wide = vorlane::win::FromUtf8(std::string(reinterpret_cast<const char*>(p + kFixedHeader), textBytes));
    auto* copy = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, (wide.size() + 1) * sizeof(wchar_t)));
    if (copy) {
      std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
      *description = copy;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
