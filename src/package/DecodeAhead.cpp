#include "package/DecodeAhead.h"

#include <algorithm>
#include <climits>

#include "base/Inflate.h"
#include "package/ZipDll.h"
#include "package/format/ChunkBlocks.h"
#include "package/format/LzmaBlockCore.h"
#include "package/format/PackageTrailer.h"

namespace anz {
namespace {

// What the queued blocks may hold together, input and output, the block
// being written among them: whatever the number of processors, the
// look-ahead adds no more than this to the process (a single larger block
// is still read, alone). With the builder's blocks of 1 MiB, three to five
// blocks decode at once. Measured under Wine on 15 processors, 64 MiB in
// mode 2: 6 MiB peaks at 22 MB resident in 0.36 s, 10 MiB at 27 MB in
// 0.29 s (each worker thread costs Wine about 0.9 MB besides).
constexpr std::uint64_t kHeldBytesLimit = std::uint64_t(6) << 20;

// The destructor waits for all workers in one call.
constexpr unsigned kMostWorkers = MAXIMUM_WAIT_OBJECTS;

// Room for the system loader, which unpack.dll calls for every block.
// (The decoded-size bound of a block handed to a worker is
// DecodeAhead::kLargeBlock.)
constexpr SIZE_T kWorkerStack = SIZE_T(256) << 10;

// A worker's output room in mode 1: eight times the block's input, at least
// this much, at most the large-block bound.
constexpr std::size_t kLeastRoom = std::size_t(256) << 10;

class Locked {
 public:
  explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
  ~Locked() { LeaveCriticalSection(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION& lock_;
};

}  // namespace

int DecodeAhead::WorkersFor(unsigned processors) {
  const unsigned others = processors > 1 ? processors - 1 : 0;
  return static_cast<int>(std::min(others, kMostWorkers));
}

// The processors this process may run on (a job or `start /affinity` may
// allow fewer than the machine has), else all the system reports.
int DecodeAhead::WorkersForThisMachine() {
  DWORD_PTR allowed = 0;
  DWORD_PTR system = 0;
  unsigned processors = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system))
    for (; allowed; allowed &= allowed - 1) ++processors;
  if (processors == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    processors = info.dwNumberOfProcessors;
  }
  return WorkersFor(processors);
}

DecodeAhead::DecodeAhead(const ByteSource& source, std::uint8_t mode, UnMxZipBuffProc unpack,
                         std::string codecPath, std::vector<ChunkSpan> plan, int workers, std::size_t smallBlock,
                         std::size_t largeBlock)
    : source_(source),
      mode_(mode),
      unpack_(unpack),
      codecPath_(std::move(codecPath)),
      plan_(std::move(plan)),
      smallBlock_(smallBlock),
      largeBlock_(largeBlock) {
  if (workers <= 0 || plan_.empty()) return;
  if (mode_ != static_cast<std::uint8_t>(CompressMode::Zlib) &&
      !(mode_ == static_cast<std::uint8_t>(CompressMode::Unpack) && unpack_))
    return;
  if (!InitializeCriticalSectionAndSpinCount(&lock_, 0)) return;
  lockMade_ = true;
  work_ = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
  decoded_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!work_ || !decoded_) return;
  // Besides one block per worker: the one being written, and room for the
  // writer and a worker that finishes early to take the next ones while it
  // is (fewer left the worker idle a fifth of a mode-2 install).
  slots_.resize(static_cast<std::size_t>(workers) + 4);
  mostWorkers_ = static_cast<std::size_t>(workers);
  threads_.reserve(mostWorkers_);
  StartWorker();
}

// One worker to start with; FillSlots starts more while none sleeps, up to
// mostWorkers_, so that there are no more threads than blocks decode at
// once (the bytes the slots may hold bound that): a thread is not free
// (under Wine each costs about 1 MB of memory).
bool DecodeAhead::StartWorker() {
  if (threads_.size() >= mostWorkers_) return false;
  HANDLE thread = CreateThread(nullptr, kWorkerStack, &DecodeAhead::WorkerMain, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    mostWorkers_ = threads_.size();
    return false;
  }
  threads_.push_back(thread);
  return true;
}

DecodeAhead::~DecodeAhead() {
  if (!threads_.empty()) {
    {
      Locked locked(lock_);
      stop_ = true;
    }
    // A worker waiting for work wakes up, sees the stop and ends; one that
    // is decoding ends after its block.
    ReleaseSemaphore(work_, static_cast<LONG>(threads_.size()), nullptr);
    // Nothing below may go while a worker could still use it.
    if (WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE, INFINITE) == WAIT_FAILED)
      for (HANDLE thread : threads_) WaitForSingleObject(thread, INFINITE);
    for (HANDLE thread : threads_) CloseHandle(thread);
  }
  for (Slot& slot : slots_)
    if (slot.heapOutput) HeapFree(GetProcessHeap(), 0, slot.heapOutput);
  if (work_) CloseHandle(work_);
  if (decoded_) CloseHandle(decoded_);
  if (lockMade_) DeleteCriticalSection(&lock_);
}

DWORD WINAPI DecodeAhead::WorkerMain(void* self) {
  static_cast<DecodeAhead*>(self)->Work();
  return 0;
}

// The oldest block that waits for decoding, never a small one, nor one of a
// chunk before `firstChunk` (which the writer is passing over), marked busy;
// null when there is none. Called with the lock held.
DecodeAhead::Slot* DecodeAhead::TakeReadyBlock(std::size_t firstChunk) {
  for (std::size_t i = 0; i < queued_; ++i) {
    Slot& candidate = slots_[(head_ + i) % slots_.size()];
    if (candidate.state == State::Ready && !candidate.small && candidate.chunk >= firstChunk) {
      candidate.state = State::Busy;
      return &candidate;
    }
  }
  return nullptr;
}

// Decodes a block taken with TakeReadyBlock, outside the lock, within the
// room the writer made (nothing here allocates), and marks it done. Called
// without the lock.
void DecodeAhead::DecodeTaken(Slot& slot) {
  Decode(slot, slot.decoded.size() - 1);
  Locked locked(lock_);
  slot.state = State::Done;
  if (writerWaits_) {
    writerWaits_ = false;
    SetEvent(decoded_);
  }
}

// A worker decodes blocks as long as there are any; it sleeps only when
// there is none, so that a busy pipeline costs no call to wake it.
void DecodeAhead::Work() {
  EnterCriticalSection(&lock_);
  while (!stop_) {
    Slot* slot = TakeReadyBlock(0);
    if (!slot) {
      ++sleeping_;
      LeaveCriticalSection(&lock_);
      const bool woken = WaitForSingleObject(work_, INFINITE) == WAIT_OBJECT_0;
      EnterCriticalSection(&lock_);
      if (!woken) break;  // the writer decodes what is left
      continue;
    }
    LeaveCriticalSection(&lock_);
    DecodeTaken(*slot);
    EnterCriticalSection(&lock_);
  }
  LeaveCriticalSection(&lock_);
}

// The mode-2 header's DecodedSize: 8 bytes at offset 6 (the decoder's
// own header parser would bring the LZMA decoder into the program).
std::uint64_t DecodeAhead::DeclaredOutput(const std::uint8_t (&header)[LzmaBlockHeader::kSize]) {
  std::uint64_t declared = 0;
  for (int i = 13; i >= 6; --i) declared = declared << 8 | header[i];
  return declared;
}

// A worker's output room in mode 1: eight times the input, at least
// kLeastRoom, at most the large-block bound; and once a block has come out,
// little more than the largest so far, as the builder cuts the blocks of
// all files alike (a larger one goes to the writer, which streams it).
std::size_t DecodeAhead::RoomFor(std::size_t inputSize) const {
  std::size_t room = std::max(inputSize * 8, kLeastRoom);
  if (largestDecoded_ > 0) room = std::min(room, std::max(largestDecoded_ + 1, kLeastRoom));
  return std::min(room, largeBlock_ + 1);
}

// Raises nothing: the result, good or bad, stays in the slot.
void DecodeAhead::Decode(Slot& slot, std::size_t maxOutput) {
  const std::uint8_t* input = slot.input.data();
  const std::size_t size = slot.input.size();
  if (mode_ == static_cast<std::uint8_t>(CompressMode::Zlib)) {
    slot.inflateError = InflateReusing(input, size, maxOutput, slot.decoded, slot.decodedSize);
    slot.large = slot.inflateError && slot.decodedSize > maxOutput;
    return;
  }
  slot.heapOutput = nullptr;
  slot.heapSize = 0;
  slot.unpackStatus = unpack_(input, static_cast<std::uint32_t>(size), &slot.heapOutput, &slot.heapSize,
                              codecPath_.c_str());
  if (slot.unpackStatus != helper::kOk && slot.heapOutput) {
    HeapFree(GetProcessHeap(), 0, slot.heapOutput);
    slot.heapOutput = nullptr;
  }
}

// Reads the next block of the plan into `slot`. False when the plan is
// read to its end, when the queue holds enough, or when the look-ahead
// stalls on what it leaves to the writer.
bool DecodeAhead::ReadNextBlock(Slot& slot) {
  while (readChunk_ < plan_.size()) {
    const ChunkSpan& chunk = plan_[readChunk_];
    if (!readStarted_) {
      if (!source_.Contains(chunk.Offset, chunk.Length)) {
        stalled_ = true;
        return false;
      }
      readStarted_ = true;
      readAt_ = chunk.Offset;
    }
    const std::uint64_t end = std::uint64_t(chunk.Offset) + chunk.Length;
    if (readAt_ >= end) {  // a chunk of no blocks
      ++readChunk_;
      readStarted_ = false;
      continue;
    }
    std::uint8_t prefix[4];
    if (!window_.TryReadAt(readAt_, prefix, 4)) {
      stalled_ = true;
      return false;
    }
    const std::uint32_t blockSize = std::uint32_t(prefix[0]) | std::uint32_t(prefix[1]) << 8 |
                                    std::uint32_t(prefix[2]) << 16 | std::uint32_t(prefix[3]) << 24;
    // A large block is the writer's, from its own read on, as it decodes
    // one without looking ahead.
    if (blockSize > largeBlock_ || !source_.Contains(readAt_ + 4, blockSize)) {
      stalled_ = true;
      return false;
    }
    // A mode-2 header too short is the decoder's to report.
    std::uint64_t declared = 0;
    if (mode_ == static_cast<std::uint8_t>(CompressMode::Unpack) && blockSize >= LzmaBlockHeader::kSize) {
      std::uint8_t header[LzmaBlockHeader::kSize];
      if (!window_.TryReadAt(readAt_ + 4, header, sizeof header)) {
        stalled_ = true;
        return false;
      }
      declared = DeclaredOutput(header);
    }
    const bool small = blockSize < smallBlock_ || declared > largeBlock_;
    std::uint64_t held = blockSize;
    if (!small) held += mode_ == static_cast<std::uint8_t>(CompressMode::Zlib) ? RoomFor(blockSize) : declared;
    if (queued_ > 0 && bytesHeld_ + held > kHeldBytesLimit) return false;
    slot.input.resize(blockSize);
    if (!window_.TryReadAt(readAt_ + 4, slot.input.data(), blockSize)) {
      stalled_ = true;
      return false;
    }
    slot.chunk = readChunk_;
    slot.small = small;
    slot.held = held;
    slot.large = false;
    readAt_ += 4 + std::uint64_t(blockSize);
    slot.last = readAt_ >= end;
    if (slot.last) {
      ++readChunk_;
      readStarted_ = false;
    }
    bytesHeld_ += held;
    return true;
  }
  return false;
}

void DecodeAhead::FillSlots() {
  while (!stalled_ && !lost_ && queued_ < slots_.size()) {
    Slot& slot = slots_[(head_ + queued_) % slots_.size()];
    if (!ReadNextBlock(slot)) return;
    // A worker's output room is made here, where running out of memory is
    // reported like any other failure: a worker never allocates. A block
    // that inflates past its room goes to the writer, which streams it.
    if (!slot.small && mode_ == static_cast<std::uint8_t>(CompressMode::Zlib)) {
      const std::size_t room = static_cast<std::size_t>(slot.held) - slot.input.size();
      if (slot.decoded.size() < room) slot.decoded.resize(room);
    }
    bool noneSleeps = false;
    {
      Locked locked(lock_);
      slot.state = State::Ready;
      ++queued_;
      // Should the count not go up, the block stays ready and the writer
      // decodes it when it comes to it.
      if (!slot.small && sleeping_ > 0 && ReleaseSemaphore(work_, 1, nullptr))
        --sleeping_;
      else
        noneSleeps = !slot.small && sleeping_ == 0;
    }
    // A new worker takes the block itself.
    if (noneSleeps) StartWorker();
  }
}

// The plan's next entries that the writer skipped are passed over; a chunk
// off the plan ends the look-ahead (a search for it at every request would
// cost the square of the file count).
bool DecodeAhead::FindInPlan(const ChunkSpan& chunk, std::size_t& position) const {
  for (std::size_t i = takeChunk_; i < plan_.size(); ++i) {
    if (plan_[i].Offset == chunk.Offset && plan_[i].Length == chunk.Length) {
      position = i;
      return true;
    }
  }
  return false;
}

// While a worker decodes the block the writer needs, the writer decodes the
// next one that waits, instead of only waiting: with one worker (two
// processors) the two would otherwise take turns, the worker always on the
// block the writer waits for.
void DecodeAhead::WaitUntilDecoded(Slot& slot) {
  for (;;) {
    State state;
    Slot* other = nullptr;
    {
      Locked locked(lock_);
      state = slot.state;
      if (state == State::Ready) slot.state = State::Busy;
      if (state == State::Busy) other = TakeReadyBlock(writerChunk_);
      writerWaits_ = state == State::Busy && !other;
    }
    if (state == State::Done) return;
    if (state == State::Ready) {  // small, or no worker got to it yet
      Decode(slot, largeBlock_);
      Locked locked(lock_);
      slot.state = State::Done;
      return;
    }
    if (other) {
      DecodeTaken(*other);
      continue;
    }
    if (!pump_) {
      if (WaitForSingleObject(decoded_, INFINITE) != WAIT_OBJECT_0) Sleep(1);
      continue;
    }
    const DWORD woken = MsgWaitForMultipleObjects(1, &decoded_, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0 + 1)
      pump_();
    else if (woken != WAIT_OBJECT_0)
      Sleep(1);
  }
}

// A block the writer passed over: dropped undecoded when no worker took it,
// otherwise once its worker is done with it.
void DecodeAhead::Discard(Slot& slot) {
  {
    Locked locked(lock_);
    if (slot.state == State::Ready) slot.state = State::Done;
  }
  WaitUntilDecoded(slot);
  Release(slot);
}

// A slot's buffers are kept for its next block only when small: the slots
// together hold no more than the queued blocks need.
void DecodeAhead::Release(Slot& slot) {
  if (slot.heapOutput) HeapFree(GetProcessHeap(), 0, slot.heapOutput);
  slot.heapOutput = nullptr;
  bytesHeld_ -= slot.held;
  slot.held = 0;
  if (slot.input.capacity() > kLeastRoom) std::vector<std::uint8_t>().swap(slot.input);
  if (slot.decoded.capacity() > kLeastRoom) std::vector<std::uint8_t>().swap(slot.decoded);
  Locked locked(lock_);
  slot.state = State::Free;
  head_ = (head_ + 1) % slots_.size();
  --queued_;
}

void DecodeAhead::RaiseFailure(Slot& slot) {
  const std::uint32_t length = static_cast<std::uint32_t>(slot.input.size());
  const char* inflateError = slot.inflateError;
  const int unpackStatus = slot.unpackStatus;
  Release(slot);
  if (mode_ == static_cast<std::uint8_t>(CompressMode::Zlib)) InflateFailure(inflateError);
  RaiseUnpackFailure(length, unpackStatus);
}

bool DecodeAhead::Take(const ChunkSpan& chunk, const BlockSink& sink, std::uint64_t& from) {
  from = chunk.Offset;
  std::size_t position = 0;
  if (lost_ || !FindInPlan(chunk, position)) {
    lost_ = true;
    return false;
  }
  writerChunk_ = position;
  while (queued_ > 0 && Head().chunk < position) Discard(Head());
  if (readChunk_ < position) {
    readChunk_ = position;
    readStarted_ = false;
    stalled_ = false;
  }
  takeChunk_ = position + 1;
  for (;;) {
    FillSlots();
    if (queued_ == 0 || Head().chunk != position) {
      if (readChunk_ != position) return true;  // every block handed over, or none there
      // Stalled inside this chunk: the writer goes on from there, and the
      // look-ahead from the next chunk.
      if (readStarted_) from = readAt_;
      ++readChunk_;
      readStarted_ = false;
      stalled_ = false;
      return false;
    }
    Slot& slot = Head();
    WaitUntilDecoded(slot);
    if (slot.large) {
      // Inflated past its room: the writer streams it.
      const std::size_t size = InflateToSink(slot.input.data(), slot.input.size(), kMaxDecodedBlock, sink);
      largestDecoded_ = std::max(largestDecoded_, size);
      ++blocksTaken_;
      const bool last = slot.last;
      Release(slot);
      if (last) return true;
      continue;
    }
    const bool failed = mode_ == static_cast<std::uint8_t>(CompressMode::Zlib)
                            ? slot.inflateError != nullptr
                            : slot.unpackStatus != helper::kOk || !slot.heapOutput;
    if (failed) RaiseFailure(slot);
    if (slot.heapOutput) {
      sink(slot.heapOutput, slot.heapSize);
    } else {
      sink(slot.decoded.data(), slot.decodedSize);
      largestDecoded_ = std::max(largestDecoded_, slot.decodedSize);
    }
    ++blocksTaken_;
    const bool last = slot.last;
    Release(slot);
    if (last) return true;
  }
}

}  // namespace anz
