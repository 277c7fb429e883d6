/* The MinGW start-up code calls this before main to apply the program's
   runtime pseudo-relocations: references to data imported from a DLL without
   dllimport. The shipped programs are linked with --disable-auto-import and
   --disable-runtime-pseudo-reloc, so there are none; this version stands in
   for the library's, which with its section lookup and error printing costs
   3 KB. Should the list ever hold one, the program stops at once rather than
   run with a reference unpatched. */
extern char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

void _pei386_runtime_relocator(void) {
  const char* start = __RUNTIME_PSEUDO_RELOC_LIST__;
  const char* end = __RUNTIME_PSEUDO_RELOC_LIST_END__;
  /* The linker places both names; the compiler must not take them for two
     objects, which never share an address. */
  __asm__("" : "+r"(start), "+r"(end));
  if (start != end) __builtin_trap();
}
