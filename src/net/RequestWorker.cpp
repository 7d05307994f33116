#include "net/RequestWorker.h"

#include <vector>

namespace {

std::mutex& AbandonedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::thread>& AbandonedThreads() {
  static std::vector<std::thread> threads;
  return threads;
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
