// Preloaded into a run (LD_PRELOAD) to refuse one allocation at a chosen
// moment: the first malloc on the thread that starts threads, after it has
// started N of them, fails as a full address space would make it fail.
// N comes from TOPICVET_REFUSE_MALLOC_AFTER_THREADS; without it nothing is
// refused. malloc, not operator new: the programs carry their C++ runtime
// inside them, and their `new` calls the C library's malloc.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t n);

namespace {

std::atomic<int> threads_started{0};
std::atomic<bool> refused{false};
thread_local bool starts_threads = false;

int ThreadsBeforeRefusal() {
  static const int n = [] {
    const char* v = std::getenv("TOPICVET_REFUSE_MALLOC_AFTER_THREADS");
    return v != nullptr ? std::atoi(v) : 0;
  }();
  return n;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*body)(void*), void* arg) {
  using Create =
      int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real =
      reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int error = real(thread, attr, body, arg);
  if (error == 0) {
    starts_threads = true;
    ++threads_started;
  }
  return error;
}

extern "C" void* malloc(std::size_t n) {
  if (starts_threads && threads_started.load() >= ThreadsBeforeRefusal() &&
      !refused.exchange(true)) {
    return nullptr;
  }
  return __libc_malloc(n);
}
