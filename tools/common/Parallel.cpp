#include "common/Parallel.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace anz::tools {
namespace {

// Threads started together and joined together, each running `run` with
// its own number. The system may start fewer than asked (Started says how
// many), but never none: that throws.
class ThreadGroup {
 public:
  ThreadGroup(unsigned count, std::function<void(unsigned)> run) : run_(std::move(run)) {
    numbers_.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      numbers_[i] = {this, i};
#ifdef _WIN32
      HANDLE thread = CreateThread(nullptr, 0, Start, &numbers_[i], 0, nullptr);
      if (!thread) break;
      threads_.push_back(thread);
#else
      try {
        threads_.emplace_back(run_, i);
      } catch (const std::system_error&) {
        break;
      }
#endif
    }
    if (threads_.empty()) throw std::runtime_error("cannot start a thread");
  }
  ~ThreadGroup() { Join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  unsigned Started() const { return static_cast<unsigned>(threads_.size()); }

  void Join() {
#ifdef _WIN32
    for (HANDLE thread : threads_) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
#else
    for (std::thread& thread : threads_) thread.join();
#endif
    threads_.clear();
  }

 private:
  struct Number {
    ThreadGroup* Group;
    unsigned Value;
  };
#ifdef _WIN32
  static DWORD WINAPI Start(void* number) {
    Number* n = static_cast<Number*>(number);
    n->Group->run_(n->Value);
    return 0;
  }
  std::vector<HANDLE> threads_;
#else
  std::vector<std::thread> threads_;
#endif
  std::function<void(unsigned)> run_;
  std::vector<Number> numbers_;
};

// A lock with one condition: Wait releases the lock until WakeAll.
class Monitor {
 public:
#ifdef _WIN32
  Monitor() {
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&condition_);
  }
  void Lock() { AcquireSRWLockExclusive(&lock_); }
  void Unlock() { ReleaseSRWLockExclusive(&lock_); }
  void Wait() { SleepConditionVariableSRW(&condition_, &lock_, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&condition_); }

 private:
  SRWLOCK lock_;
  CONDITION_VARIABLE condition_;
#else
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void Wait() {
    std::unique_lock<std::mutex> held(lock_, std::adopt_lock);
    condition_.wait(held);
    held.release();
  }
  void WakeAll() { condition_.notify_all(); }

 private:
  std::mutex lock_;
  std::condition_variable condition_;
#endif
};

// Holds the monitor's lock for a scope.
class Locked {
 public:
  explicit Locked(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
  ~Locked() { monitor_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Monitor& monitor_;
};

// Releases the monitor's lock for a scope (the lock is held around it).
class Unlocked {
 public:
  explicit Unlocked(Monitor& monitor) : monitor_(monitor) { monitor_.Unlock(); }
  ~Unlocked() { monitor_.Lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  Monitor& monitor_;
};

// The shared state of RunPipeline, guarded by `monitor`.
class Pipeline {
 public:
  Pipeline(std::size_t window, const PipelineSteps& steps) : steps_(steps), slots_(window) {}

  // The calling thread's part: produce while the window has room, consume
  // the oldest item as soon as it is done.
  void Drive() {
    bool more = true;
    for (;;) {
      while (more && produced_ - consumed_ < slots_.size()) {
        const std::size_t slot = produced_ % slots_.size();
        more = steps_.Produce(slot);
        Locked held(monitor_);
        if (more) {
          slots_[slot] = {State::Waiting, produced_++, steps_.Cost ? steps_.Cost(slot) : 0};
        } else {
          noMoreItems_ = true;
        }
        monitor_.WakeAll();
        if (stopped_) return;
      }
      if (consumed_ == produced_) return;
      const std::size_t slot = consumed_ % slots_.size();
      {
        Locked held(monitor_);
        while (slots_[slot].Now != State::Done && !stopped_) monitor_.Wait();
        if (stopped_) return;
      }
      steps_.Consume(slot);
      Locked held(monitor_);
      slots_[slot].Now = State::Free;
      ++consumed_;
    }
  }

  // A worker's part: take the costliest waiting item until there are none
  // and none will come.
  void Work(unsigned worker) {
    Locked held(monitor_);
    for (;;) {
      std::size_t slot = slots_.size();
      while (!stopped_ && (slot = Costliest()) == slots_.size() && !noMoreItems_) monitor_.Wait();
      if (stopped_ || slot == slots_.size()) return;
      slots_[slot].Now = State::Running;
      bool failed = false;
      {
        Unlocked working(monitor_);
        try {
          steps_.Transform(slot, worker);
        } catch (...) {
          failed = true;
          Stop(std::current_exception());
        }
      }
      if (failed) return;
      slots_[slot].Now = State::Done;
      monitor_.WakeAll();
    }
  }

  // Keeps the first error (none: the work is over) and lets every thread
  // see that the pipeline ends. Called without the lock.
  void Stop(std::exception_ptr error) {
    Locked held(monitor_);
    if (!error_) error_ = error;
    stopped_ = true;
    monitor_.WakeAll();
  }

  std::exception_ptr Error() const { return error_; }

 private:
  enum class State { Free, Waiting, Running, Done };
  struct Slot {
    State Now = State::Free;
    std::uint64_t Order = 0;
    std::uint64_t Cost = 0;
  };

  // The waiting slot with the largest cost, of equals the oldest; size() if none.
  std::size_t Costliest() const {
    std::size_t best = slots_.size();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      if (s.Now != State::Waiting) continue;
      if (best == slots_.size() || s.Cost > slots_[best].Cost ||
          (s.Cost == slots_[best].Cost && s.Order < slots_[best].Order))
        best = i;
    }
    return best;
  }

  const PipelineSteps& steps_;
  Monitor monitor_;
  std::vector<Slot> slots_;
  std::uint64_t produced_ = 0;  // the calling thread's own counts
  std::uint64_t consumed_ = 0;
  bool noMoreItems_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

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

void RunPipeline(unsigned threads, std::size_t window, const PipelineSteps& steps) {
  Pipeline pipeline(std::max<std::size_t>(window, 1), steps);
  {
    ThreadGroup workers(std::max(threads, 1u), [&pipeline](unsigned worker) { pipeline.Work(worker); });
    try {
      pipeline.Drive();
    } catch (...) {
      pipeline.Stop(std::current_exception());
    }
    // Workers end when the items are used up or the pipeline stopped.
    pipeline.Stop(nullptr);
  }
  if (pipeline.Error()) std::rethrow_exception(pipeline.Error());
}

}  // namespace anz::tools
