// Folder flushes taken off the caller's thread: one thread, started on first
// use, flushes every folder handed to it, each once however often it was
// handed over meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "win_files.h"
#include "win_internal.h"

namespace {

// Set once the flusher is gone (the process or the library is ending):
// later requests flush on the caller's thread. Constant-initialized, so it
// is valid whenever it is read.
std::atomic<bool> g_folderFlusherClosed{false};

class FolderFlusher {
 public:
  FolderFlusher() = default;
  FolderFlusher(const FolderFlusher&) = delete;
  FolderFlusher& operator=(const FolderFlusher&) = delete;
  // What is still pending is flushed before the thread ends.
  ~FolderFlusher() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    g_folderFlusherClosed = true;
  }

  void Add(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
      vorlane::win::detail::FlushFolderNow(folder);
      return;
    }
    m_pending.insert(folder);
    ++m_requested;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
  }

  void WaitForAll() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const unsigned long long target = m_requested;
    m_done.wait(lock, [&] { return m_flushed >= target || !m_thread.joinable(); });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
      if (m_pending.empty()) return;  // stopping, nothing left
      const std::set<std::string> batch = std::move(m_pending);
      m_pending.clear();
      const unsigned long long covered = m_requested;
      lock.unlock();
      for (const std::string& folder : batch) vorlane::win::detail::FlushFolderNow(folder);
      lock.lock();
      m_flushed = covered;
      m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::set<std::string> m_pending;
  unsigned long long m_requested = 0;  // folders handed over so far
  unsigned long long m_flushed = 0;    // of those, the ones whose flush has run
  bool m_stopping = false;
  std::thread m_thread;
};

FolderFlusher& Flusher() {
  static FolderFlusher flusher;
  return flusher;
}

}  // namespace

namespace vorlane::win {

void FlushPendingFolders() {
  if (!g_folderFlusherClosed) Flusher().WaitForAll();
}

namespace detail {

void FlushFolderNow(const std::string& folder) {
  // Folders that cannot be flushed are accepted as they are.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void FlushFolderInBackground(const std::string& folder) {
  if (g_folderFlusherClosed)
    FlushFolderNow(folder);
  else
    Flusher().Add(folder);
}

}  // namespace detail
}  // namespace vorlane::win
