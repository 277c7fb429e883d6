// The standard library reports a misuse (a string grown past its maximum
// size, an index out of range) through these functions, and memory that
// cannot be had through operator new. Its own versions throw, which would
// bring the whole unwinder, and with std::length_error and its kin a second,
// reference-counted string implementation, into a stub that every setup
// carries. These definitions take the place of the library's: they raise the
// program's own error with the library's text, which start-up reports like
// any other failure.
#include <cstdlib>
#include <new>

#include "base/Errors.h"

namespace {

// The message fits the string's own buffer: raising it needs no memory.
[[noreturn]] void OutOfMemory() { anz::Raise(anz::Error("out of memory")); }

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) OutOfMemory();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace std {

void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_length_error(const char* what) { anz::Raise(anz::Error(what)); }
void __throw_logic_error(const char* what) { anz::Raise(anz::Error(what)); }
void __throw_out_of_range(const char* what) { anz::Raise(anz::Error(what)); }
void __throw_invalid_argument(const char* what) { anz::Raise(anz::Error(what)); }
void __throw_bad_function_call() { anz::Raise(anz::Error("bad_function_call")); }
// `format` names the call and holds printf conversions for the numbers; the
// numbers are left out.
void __throw_out_of_range_fmt(const char* format, ...) { anz::Raise(anz::Error(format)); }

}  // namespace std
