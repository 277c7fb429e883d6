/* The MinGW start-up code calls this before main to apply the program's
   runtime pseudo-relocations: references to data imported from a DLL without
   dllimport. The shipped programs are linked with
   --disable-runtime-pseudo-reloc, so there are none; this version stands in
   for the library's, which with its section lookup and error printing costs
   3 KB. Should the list ever be non-empty, the program stops at once rather
   than run with unpatched references. */
extern char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

void _pei386_runtime_relocator(void) {
  if (__RUNTIME_PSEUDO_RELOC_LIST__ != __RUNTIME_PSEUDO_RELOC_LIST_END__) __builtin_trap();
}
