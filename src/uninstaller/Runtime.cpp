// Uninstall.exe is built without exceptions and without the C++ library's
// throwing helpers, which would bring the whole unwinder into every setup:
// memory comes straight from the process heap, and a failure that the
// library would throw for ends the process (exit code 2). Nothing has been
// removed at that point when it is a damaged data file (the data file is
// read before the first step).
#include <windows.h>

#include <bits/functexcept.h>

#include <cstddef>
#include <new>

#include "base/Errors.h"
#include "uninstaller/Uninstaller.h"

namespace {

[[noreturn]] void OutOfMemory() { ExitProcess(anz::kExitFailure); }

void* Allocate(std::size_t size) {
  void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
  if (!p) OutOfMemory();
  return p;
}

void Release(void* p) {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace std {
void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_length_error(const char*) { OutOfMemory(); }
void __throw_logic_error(const char*) { OutOfMemory(); }
void __throw_out_of_range(const char*) { OutOfMemory(); }
void __throw_out_of_range_fmt(const char*, ...) { OutOfMemory(); }
void __throw_invalid_argument(const char*) { OutOfMemory(); }
}  // namespace std

namespace anz {

// The only errors its code raises are those of damaged data.
void EndOnError(const Error& error) { ReportDamagedData(error.what()); }

}  // namespace anz
