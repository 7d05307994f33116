// libFuzzer target: network_settings.ini on arbitrary bytes, blobs included.
// Whatever Load accepts must save and load back equal: the server address,
// the device id, the switch and the three AI values.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "fuzz_profile.h"
#include "net/NetworkSettings.h"

namespace {

std::string g_file;

struct Fields {
  std::wstring server, device, baseUrl, model, apiKey;
  bool proxy = true;
  bool operator==(const Fields&) const = default;
};

Fields Load() {
  NetworkSettings settings;
  std::lock_guard<std::mutex> lock(settings.Mutex());
  settings.Load();
  return {settings.server_url, settings.device_id, settings.base_url, settings.model, settings.api_key,
          settings.use_server_proxy};
}

std::string ReadFile() {
  std::ifstream in(g_file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string made = MakePrivateProfile("net_settings");
  // A fixed protection key, so the corpus's blobs open.
  const std::string keyFolder = made + "/vorlane-protect";
  ::mkdir(keyFolder.c_str(), 0700);
  const std::string key = keyFolder + "/" + std::to_string(::geteuid()) + ".key";
  const int fd = ::open(key.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) __builtin_trap();
  const std::string bytes(32, '\x5a');
  if (::write(fd, bytes.data(), bytes.size()) != 32) __builtin_trap();
  ::close(fd);
  g_file = std::filesystem::path(GetNetworkSettingsPath()).string();
  for (char& c : g_file)
    if (c == '\\') c = '/';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Fields loaded = Load();
  const std::string before = ReadFile();
  {
    NetworkSettings settings;
    std::lock_guard<std::mutex> lock(settings.Mutex());
    settings.server_url = loaded.server;
    settings.device_id = loaded.device;
    settings.base_url = loaded.baseUrl;
    settings.model = loaded.model;
    settings.api_key = loaded.apiKey;
    settings.use_server_proxy = loaded.proxy;
    settings.Save();
  }
  // A file the profile calls cannot read is not accepted: nothing was
  // written back to it (a fresh device id then differs on every load).
  if (ReadFile() == std::string(reinterpret_cast<const char*>(data), size) && before == ReadFile() &&
      loaded.device != Load().device)
    return 0;
  if (!(Load() == loaded)) __builtin_trap();
  return 0;
}
