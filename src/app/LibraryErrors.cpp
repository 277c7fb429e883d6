// The standard library reports a misuse (a string grown past its maximum
// size, an index out of range) through these functions. Its own versions
// build std::length_error and its kin, which carry a second, reference-counted
// string implementation and a formatter into the program: tens of kilobytes
// in a stub that every setup carries. These definitions take the place of the
// library's and throw the program's own error with the library's text, which
// start-up reports like any other failure.
#include <functional>
#include <new>

#include "base/Errors.h"

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* what) { throw anz::Error(what); }
void __throw_logic_error(const char* what) { throw anz::Error(what); }
// `format` names the call and holds printf conversions for the numbers; the
// numbers are left out.
void __throw_out_of_range_fmt(const char* format, ...) { throw anz::Error(format); }

}  // namespace std
