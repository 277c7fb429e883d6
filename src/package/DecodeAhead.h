// The blocks of the chunks an installation run is about to write, decoded
// ahead of the writer on worker threads. Blocks are self-contained, so
// while the window thread writes one, the workers decode the next few.
//
// Only the window thread reads the package, writes, reports progress and
// raises: a worker decodes the bytes it is handed and leaves in the block's
// slot either the decoded bytes or what is wrong with them; the writer takes
// the slots in order and raises a damaged block's error where the block
// comes, as decoding it there would have. Whatever the look-ahead cannot
// read (a chunk outside the container, a truncated block, a failing read)
// it leaves to the writer, which then reads and decodes the rest of that
// chunk itself and meets the error at its place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/ReadWindow.h"
#include "base/HelperApi.h"
#include "package/format/LzmaBlockCore.h"

namespace anz {

// The byte range of one chunk in the package.
struct ChunkSpan {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
};

class DecodeAhead {
 public:
  // Receives each decoded block of a chunk, in order.
  using BlockSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

  // Blocks smaller than this the writer decodes itself when it comes to
  // them: handing them over would cost more than decoding them.
  static constexpr std::size_t kSmallBlock = std::size_t(32) << 10;
  // Blocks whose input or decoded bytes are more than this the writer
  // decodes too, streaming their output as it does without look-ahead: the
  // slots then hold at most this much each, decoded, whatever the package
  // declares (a block may decode to 1 GiB). A mode-1 block's decoded size is
  // known only once it is inflated: a worker inflates into room the writer
  // made for it (eight times the input, at most this bound) and leaves a
  // block that does not fit to the writer.
  static constexpr std::size_t kLargeBlock = std::size_t(4) << 20;

  // Mode 1 (zlib) or 2 (`unpack` with `codecPath`, which must stay loaded
  // while this lives). `plan` is the chunks in the order the writer is
  // expected to ask for them; it may skip some. Starts up to `workers`
  // threads; see Running.
  DecodeAhead(const ByteSource& source, std::uint8_t mode, UnMxZipBuffProc unpack, std::string codecPath,
              std::vector<ChunkSpan> plan, int workers, std::size_t smallBlock = kSmallBlock,
              std::size_t largeBlock = kLargeBlock);
  // Stops the workers, waiting for a block being decoded.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // False when not one worker thread could be started: nothing is decoded
  // ahead. (The others start as blocks wait with no worker free.)
  bool Running() const { return !threads_.empty(); }
  const ByteSource& Source() const { return source_; }

  // Hands the decoded blocks of the chunk to `sink` in order. True when the
  // whole chunk went through; false, with `from` the start of the first
  // block not handed over (the chunk's offset when none was), when the
  // caller is to read and decode the rest itself. Raises a damaged block's
  // error in its place.
  bool Take(const ChunkSpan& chunk, const BlockSink& sink, std::uint64_t& from);

  // Blocks that came decoded from the workers so far.
  std::uint64_t BlocksTaken() const { return blocksTaken_; }

  // Called whenever a message arrives while the writer waits for a worker:
  // on a window's thread it dispatches them, so that windows stay painted
  // and answer while a block decodes. Without one the writer waits blind.
  using MessagePump = void (*)();
  void SetMessagePump(MessagePump pump) { pump_ = pump; }

  // Workers for this machine: one per processor this process may run on
  // besides the writer's (which decodes too); 0 on one processor, where a
  // second thread would only take turns with the writer. How many decode at
  // once is bounded by the bytes the slots may hold, not by this.
  static int WorkersForThisMachine();
  // The same for `processors` processors.
  static int WorkersFor(unsigned processors);

 private:
  enum class State { Free, Ready, Busy, Done };
  struct Slot {
    State state = State::Free;
    std::size_t chunk = 0;  // its position in the plan
    bool last = false;      // the chunk's last block
    bool small = false;     // left to the writer
    bool large = false;     // mode 1: inflated past the bound, left to the writer
    std::vector<std::uint8_t> input;
    std::uint64_t held = 0;  // its input and output bytes, counted in bytesHeld_
    // The result: the bytes (from unpack.dll's heap in mode 2, `decoded` in
    // mode 1), or a failure.
    std::vector<std::uint8_t> decoded;  // its first decodedSize bytes
    std::size_t decodedSize = 0;
    std::uint8_t* heapOutput = nullptr;
    std::uint32_t heapSize = 0;
    int unpackStatus = 0;           // mode 2: not kOk, or no buffer
    const char* inflateError = nullptr;  // mode 1
  };

  static DWORD WINAPI WorkerMain(void* self);
  bool StartWorker();
  void Work();
  Slot* TakeReadyBlock(std::size_t firstChunk);
  void DecodeTaken(Slot& slot);
  // Mode 1 inflates at most `maxOutput` bytes; more marks the block large.
  void Decode(Slot& slot, std::size_t maxOutput);
  static std::uint64_t DeclaredOutput(const std::uint8_t (&header)[LzmaBlockHeader::kSize]);
  std::size_t RoomFor(std::size_t inputSize) const;
  void FillSlots();
  bool ReadNextBlock(Slot& slot);
  bool FindInPlan(const ChunkSpan& chunk, std::size_t& position) const;
  void WaitUntilDecoded(Slot& slot);
  void Discard(Slot& slot);
  void Release(Slot& slot);
  [[noreturn]] void RaiseFailure(Slot& slot);
  Slot& Head() { return slots_[head_]; }

  const ByteSource& source_;
  // The blocks of small files are read many at a time.
  ReadWindow window_{source_};
  const std::uint8_t mode_;
  const UnMxZipBuffProc unpack_;
  const std::string codecPath_;
  const std::vector<ChunkSpan> plan_;
  const std::size_t smallBlock_;
  const std::size_t largeBlock_;

  // The slots form a ring: from head_, `queued_` slots in plan order.
  std::vector<Slot> slots_;
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  std::uint64_t bytesHeld_ = 0;  // input and output bytes of the queued slots
  std::size_t largestDecoded_ = 0;  // mode 1: the most one block has decoded to so far

  // Where the look-ahead reads next; `stalled` when it met what it leaves
  // to the writer there.
  std::size_t readChunk_ = 0;
  bool readStarted_ = false;
  std::uint64_t readAt_ = 0;
  bool stalled_ = false;
  std::size_t takeChunk_ = 0;  // the first plan position the writer can still ask for
  std::size_t writerChunk_ = 0;  // the plan position the writer takes now: it helps decode from there
  bool lost_ = false;          // the writer asked for a chunk off the plan: nothing more ahead

  std::uint64_t blocksTaken_ = 0;
  std::vector<HANDLE> threads_;
  std::size_t mostWorkers_ = 0;
  CRITICAL_SECTION lock_;
  bool lockMade_ = false;
  HANDLE work_ = nullptr;     // semaphore: wakes a sleeping worker
  HANDLE decoded_ = nullptr;  // auto-reset event: a slot became Done while the writer waited
  bool writerWaits_ = false;
  MessagePump pump_ = nullptr;
  int sleeping_ = 0;  // workers waiting for work and not yet woken
  bool stop_ = false;
};

}  // namespace anz
