/* Two exports with the same arguments, one in each calling convention: the
   PE check must accept the standard one and refuse the C one when both are
   declared to take 8 bytes of arguments with the standard convention. */
__declspec(dllexport) int __stdcall AddStandard(int a, int b) { return a + b; }
__declspec(dllexport) int __cdecl AddC(int a, int b) { return a + b; }
