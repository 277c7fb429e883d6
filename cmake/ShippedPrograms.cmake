# What the programs that ship (Setup.exe, Uninstall.exe) are linked with, on
# top of the project's usual flags, to keep them small. Each step is measured
# in its commit; bench/sizes.sh shows where the bytes are.
#
# anz_shipped_program(TARGET):
# - in release builds, link-time optimisation over the whole program in one
#   partition (the libraries it links are built for it by
#   anz_without_exceptions). GCC 12 stops with an internal error
#   (binds_to_current_def_p, in the dead-store pass) when the program is cut
#   into several partitions;
# - no unwind tables: the programs are built without exceptions and link no
#   unwinder, so the tables that the runtime's and zlib's prebuilt objects
#   carry are never read. crtbegin.o keeps its own, which it registers;
# - no auto-import and no runtime pseudo-relocations: a datum imported from
#   a DLL without dllimport fails the link, so the program has no reference
#   to patch at start and the runtime's code that would patch them gives way
#   to an empty one. Both flags: the linker given only the second puts the
#   read-only data into the writable data section, for auto-import to patch.
#
# ANZ_SHIPPED_COMPILE_OPTIONS, for their sources and the libraries built for
# them: inline constructors and destructors as the usual functions shared by
# every translation unit. At -Os (-fdeclone-ctor-dtor) each unit keeps a
# private copy of them instead, and link-time optimisation does not fold the
# copies: std::string's move constructor was in Setup.exe 29 times.
# Windows functions called through the import library's thunk rather than
# each call reading the import table itself: a call is 5 bytes instead of 6
# and needs no base relocation, and a function called more than twice costs
# less (1 KB of Setup.exe). A switch is compiled as compares rather than a
# table of addresses, each of which needs a base relocation (1 KB more).
set(ANZ_SHIPPED_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-fno-declone-ctor-dtor> -DDECLSPEC_IMPORT=
                                -fno-jump-tables)

function(anz_shipped_program target)
  target_compile_options(${target} PRIVATE ${ANZ_SHIPPED_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON
                                             INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/runtime/NoPseudoRelocations.c
                                   ${PROJECT_SOURCE_DIR}/cmake/runtime/NoMathErrorPrinter.c)
  target_link_options(${target} PRIVATE
    $<$<CONFIG:MinSizeRel,Release>:-flto-partition=one>
    -Wl,-T,${PROJECT_SOURCE_DIR}/cmake/runtime/no-unwind-tables.ld
    -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/runtime/no-unwind-tables.ld)
endfunction()
