/* The MinGW start-up code installs _matherr as the handler of the C
   library's math errors only when the program sets
   _MINGW_INSTALL_DEBUG_MATHERR to 1, which these programs do not; yet the
   library's version, which prints the error to stderr, is linked all the
   same. This one takes its place: never installed, it would leave every
   error to the library's default handling. */
struct _exception;

int __cdecl _matherr(struct _exception* error) {
  (void)error;
  return 0;
}
