// Running work on several threads at once (the builder's block encoders).
// The Windows tools are built with the win32 threads model, which has no
// std::thread and no std::mutex: there the threads, the lock and the
// condition are the system's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace anz::tools {

// The number of processors, at least 1.
unsigned ProcessorCount();

// The three steps of RunPipeline. An item lives in one slot (0 to window-1)
// from Produce to Consume; item k uses slot k % window.
struct PipelineSteps {
  // On the calling thread: fills the free slot with the next item, or
  // returns false when there is none left.
  std::function<bool(std::size_t slot)> Produce;
  // On one of the worker threads (numbered 0 to threads-1, so that each
  // can keep its own scratch memory): works on the item in the slot.
  std::function<void(std::size_t slot, unsigned worker)> Transform;
  // On the calling thread, in the order produced: takes the finished item.
  std::function<void(std::size_t slot)> Consume;
  // How long Transform will take, in any unit: among the produced items
  // that wait for a worker the costliest goes first (of equals, the
  // oldest), so that a large item near the end does not run alone while the
  // other workers have nothing left. Empty: in the order produced.
  std::function<std::uint64_t(std::size_t slot)> Cost;
};

// Produces items in order on the calling thread, transforms up to `threads`
// of them at once on as many worker threads, and consumes them in order on
// the calling thread as soon as each one and all before it are done; at most
// `window` items (at least 1) are between Produce and Consume. The calling
// thread only produces and consumes, so reading and writing overlap the
// work. The first exception thrown by any step stops the pipeline (no item
// is given out or consumed after it) and is thrown again here once every
// worker has ended.
void RunPipeline(unsigned threads, std::size_t window, const PipelineSteps& steps);

}  // namespace anz::tools
