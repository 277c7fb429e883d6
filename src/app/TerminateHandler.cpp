// The C++ runtime's default terminate handler prints the demangled type of an
// uncaught exception, which links the whole demangler (and a printf) into the
// program. No exception leaves wWinMain; should the runtime terminate all the
// same, the program simply ends. This definition takes the place of the
// runtime's own, which then stays out of the link.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}
