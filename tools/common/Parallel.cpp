#include "common/Parallel.h"

#include <exception>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

namespace anz::tools {
namespace {

// Runs the work and keeps the first exception (each thread has its own
// slot, so no lock is needed).
struct Worker {
  const std::function<void()>* Work = nullptr;
  std::exception_ptr Error;
  void Run() {
    try {
      (*Work)();
    } catch (...) {
      Error = std::current_exception();
    }
  }
};

#ifdef _WIN32
DWORD WINAPI RunWorker(void* worker) {
  static_cast<Worker*>(worker)->Run();
  return 0;
}
#endif

}  // namespace

unsigned ProcessorCount() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
#else
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
#endif
}

void RunOnThreads(unsigned threads, const std::function<void()>& work) {
  if (threads < 1) threads = 1;
  std::vector<Worker> workers(threads);
  for (Worker& worker : workers) worker.Work = &work;
#ifdef _WIN32
  std::vector<HANDLE> handles;
  for (unsigned i = 1; i < threads; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, RunWorker, &workers[i], 0, nullptr);
    if (!thread) break;  // fewer threads: the work is shared by those that run
    handles.push_back(thread);
  }
  workers[0].Run();
  for (HANDLE thread : handles) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
#else
  std::vector<std::thread> extra;
  for (unsigned i = 1; i < threads; ++i) extra.emplace_back(&Worker::Run, &workers[i]);
  workers[0].Run();
  for (std::thread& thread : extra) thread.join();
#endif
  for (Worker& worker : workers)
    if (worker.Error) std::rethrow_exception(worker.Error);
}

}  // namespace anz::tools
