// Running one piece of work on several threads at once (the builder's block
// encoders). The Windows tools are built with the win32 threads model, which
// has no std::thread: there the threads are the system's own.
#pragma once

#include <functional>

namespace anz::tools {

// The number of processors, at least 1.
unsigned ProcessorCount();

// Runs `work` on `threads` threads (the calling one among them) and returns
// when every one has returned. The first exception thrown by any of them is
// thrown again here, after all have ended.
void RunOnThreads(unsigned threads, const std::function<void()>& work);

}  // namespace anz::tools
