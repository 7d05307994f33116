// Protected values: only the same user, with the same entropy, gets the
// bytes back; the key lives in an owner-only file of the user's profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dpapi.h"
#include "platform/win/win_test_support.h"
#include "win_api.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ModeOf;
using vorlane::win::test::ScratchFolder;

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// DATA_BLOB holds non-const pointers, so both vectors are taken by value and the call works on
// local copies. On failure the function returns before touching blob, which keeps its old
// contents.
bool Protect(std::vector<unsigned char> data, std::vector<unsigned char> entropy, std::vector<unsigned char>& blob,
             const wchar_t* description = L"") {
  DATA_BLOB in{static_cast<DWORD>(data.size()), data.data()};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()), entropy.data()};
  DATA_BLOB out{};
  // Empty entropy goes in as a null pointer, not as a blob of length zero. Unprotect does the
  // same, so {} means "no entropy" on both sides.
  if (!CryptProtectData(&in, description, entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                        CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  blob.assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return true;
}

bool Unprotect(std::vector<unsigned char> blob, std::vector<unsigned char> entropy, std::vector<unsigned char>& data,
               std::wstring* description = nullptr) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()), entropy.data()};
  DATA_BLOB out{};
  LPWSTR text = nullptr;
  if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy.empty() ? nullptr : &extra, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  data.assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  // text stays null unless a description was requested. Like the data, it has to be copied before
  // LocalFree releases it.
  if (description && text) *description = text;
  LocalFree(text);
  return true;
}

class ProtectedData : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_profile.Path().c_str(), 1); }
  // Members are constructed before SetUp runs, so the guard learns the variable's name before
  // setenv changes it.
  EnvironmentGuard m_env{{"XDG_CONFIG_HOME"}};
  ScratchFolder m_profile;
};

TEST_F(ProtectedData, RoundTripsOnlyWithTheSameEntropyAndUnchangedBytes) {
  const auto secret = Bytes("sk-live-\xe4\xb8\xad 42");
  // The explicit length keeps the embedded zeros: six characters, each followed by a zero, make 12
  // bytes. The plain const char* constructor would stop after the K.
  const auto entropy = Bytes(std::string("K\0V\0N\0@\0Q\0E\0", 12));
  std::vector<unsigned char> blob, back;
  ASSERT_TRUE(Protect(secret, entropy, blob, L"caption"));
  EXPECT_EQ(std::search(blob.begin(), blob.end(), secret.begin(), secret.end()), blob.end());  // not in clear
  std::wstring description;
  ASSERT_TRUE(Unprotect(blob, entropy, back, &description));
  EXPECT_EQ(back, secret);
  EXPECT_EQ(description, L"caption");

  EXPECT_FALSE(Unprotect(blob, Bytes("other"), back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(Unprotect(blob, {}, back));
  // One bit is flipped in a fresh copy each time, at the first byte, byte 5, the middle and the
  // last byte, so blob itself stays usable for the checks that follow.
  for (size_t at : {size_t{0}, size_t{5}, blob.size() / 2, blob.size() - 1}) {
    std::vector<unsigned char> changed = blob;
    changed[at] ^= 0x01;
    EXPECT_FALSE(Unprotect(changed, entropy, back)) << "byte " << at;
  }
  EXPECT_FALSE(Unprotect(std::vector<unsigned char>(blob.begin(), blob.begin() + 20), entropy, back));
  EXPECT_FALSE(Unprotect({}, entropy, back));

  // Empty data protects too; two blobs of the same bytes differ (fresh nonce).
  std::vector<unsigned char> empty, again;
  ASSERT_TRUE(Protect({}, {}, empty));
  // back still holds the secret here, because the failed calls above returned before assigning it.
  // An empty result must therefore come from this call.
  ASSERT_TRUE(Unprotect(empty, {}, back));
  EXPECT_TRUE(back.empty());
  ASSERT_TRUE(Protect(secret, entropy, again));
  EXPECT_NE(again, blob);
}

TEST_F(ProtectedData, TheKeyIsTheUsersAloneAndAnotherProfilesBlobDoesNotOpen) {
  std::vector<unsigned char> blob, back;
  // Protect has to run first: the checks below inspect the folder and the key file that exist
  // after it.
  ASSERT_TRUE(Protect(Bytes("value"), {}, blob));
  const auto folder = m_profile.Path() / "vorlane-protect";
  const auto key = folder / (std::to_string(::geteuid()) + ".key");
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(std::filesystem::file_size(key), 32u);

  // Another user's profile has another key.
  ScratchFolder other;
  ::setenv("XDG_CONFIG_HOME", other.Path().c_str(), 1);
  // The profile changes within one process, so this would open the blob if the first profile's key
  // were kept in memory and reused.
  EXPECT_FALSE(Unprotect(blob, {}, back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // A key file that others may read is not used.
  ScratchFolder exposed;
  ::setenv("XDG_CONFIG_HOME", exposed.Path().c_str(), 1);
  std::filesystem::create_directories(exposed.Path() / "vorlane-protect");
  const auto exposedKey = exposed.Path() / "vorlane-protect" / (std::to_string(::geteuid()) + ".key");
  // The planted key has the expected 32 bytes, so its length cannot be the reason for the refusal
  // below.
  vorlane::win::test::WriteBytes(exposedKey, std::string(32, 'k'));
  ::chmod(exposedKey.c_str(), 0644);
  EXPECT_FALSE(Protect(Bytes("value"), {}, blob));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
