#include "net/RequestWorker.h"

#include <new>
#include <vector>

namespace {

// The kept threads, never destroyed: a process that ends without unloading
// the plug-in may still hold some, and destroying a joinable thread ends the
// process. The list lives in the library's own storage, not on the heap: the
// unload joins and empties it, so nothing of it outlives the library as
// memory no one can reach.
struct AbandonedList {
  std::mutex mutex;
  std::vector<std::thread> threads;
};

AbandonedList& Abandoned() {
  alignas(AbandonedList) static unsigned char storage[sizeof(AbandonedList)];
  static AbandonedList* list = new (storage) AbandonedList;
  return *list;
}

}  // namespace

void AbandonRequestThread(std::thread thread) {
  if (!thread.joinable()) return;
  AbandonedList& list = Abandoned();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.threads.push_back(std::move(thread));
}

int JoinAbandonedRequestThreads() {
  std::vector<std::thread> threads;
  {
    AbandonedList& list = Abandoned();
    std::lock_guard<std::mutex> lock(list.mutex);
    threads.swap(list.threads);
  }
  for (std::thread& thread : threads) thread.join();
  return static_cast<int>(threads.size());
}
