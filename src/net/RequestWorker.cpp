#include "net/RequestWorker.h"

#include <vector>

namespace {

// Never destroyed: a process that ends without unloading the plug-in may
// still hold kept threads, and destroying a joinable thread ends the process.
std::mutex& AbandonedMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<std::thread>& AbandonedThreads() {
  static auto* threads = new std::vector<std::thread>;
  return *threads;
}

}  // namespace

void AbandonRequestThread(std::thread thread) {
  if (!thread.joinable()) return;
  std::lock_guard<std::mutex> lock(AbandonedMutex());
  AbandonedThreads().push_back(std::move(thread));
}

int JoinAbandonedRequestThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(AbandonedMutex());
    threads.swap(AbandonedThreads());
  }
  for (std::thread& thread : threads) thread.join();
  return static_cast<int>(threads.size());
}
