#include "ui/Ole.h"

#include <ole2.h>

namespace anz {
namespace {
bool started = false;
}

void EnsureOle() {
  if (started) return;
  // S_FALSE (already started by someone else) also has to be ended.
  started = SUCCEEDED(OleInitialize(nullptr));
}

void EndOle() {
  if (!started) return;
  OleUninitialize();
  started = false;
}

}  // namespace anz
