# Programs that must not load a DLL planted beside them.
#
# Windows resolves a program's static imports before its first line runs,
# searching the program's own folder first for every DLL it does not protect
# as a KnownDLL. So such a program imports statically only the protected
# DLLs below; every other Windows DLL it links is delay-loaded: the first call
# into it loads it, after the program has restricted the DLL search to the
# system folder (SetDefaultDllDirectories).
#
# This is done at link time, invisible to the code: for each Windows DLL in
# the list a delay-import library of the same name (libshell32.a, ...) is made
# with dlltool --output-delaylib from the exports of MinGW's import library,
# and anz_protect_imports(TARGET) puts their folder first on the target's
# library path. Every -lshell32 on the link line (the target's, its
# libraries', the compiler's defaults) then resolves to the delay import. A
# check after the link fails the build when the program still imports any
# other DLL statically: add that DLL's name to ANZ_DELAYED_DLLS.

# KnownDLLs on every supported Windows version (XP to 11), whose own imports
# are KnownDLLs too.
set(ANZ_PROTECTED_DLLS kernel32 advapi32 msvcrt ntdll)
# Windows DLLs the programs may link, loaded at their first call. user32 and
# gdi32 are KnownDLLs as well, but Wine's user32 imports version.dll (and its
# gdi32 user32), which a planted copy would then replace; loaded late they
# cost nothing on Windows.
set(ANZ_DELAYED_DLLS
  user32 gdi32 shell32 ole32 oleaut32 comctl32 comdlg32 shlwapi winmm version msimg32 uxtheme winspool imm32
  gdiplus dwmapi shcore urlmon wininet crypt32 bcrypt ws2_32 wsock32 setupapi psapi userenv
  netapi32 mpr secur32 msi rpcrt4 oledlg olepro32 dbghelp winhttp iphlpapi wtsapi32 usp10
  powrprof wintrust msacm32 mscms propsys cabinet windowscodecs htmlhelp avifil32)

function(anz_make_delay_imports out_dir)
  find_program(ANZ_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool REQUIRED)
  find_program(ANZ_NM NAMES ${TOOLCHAIN_PREFIX}-nm REQUIRED)
  find_program(ANZ_STRINGS NAMES ${TOOLCHAIN_PREFIX}-strings strings REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
    set(underscore "_")
  else()
    set(machine i386:x86-64)
    set(underscore "")
  endif()
  file(MAKE_DIRECTORY ${out_dir})
  set(files)
  foreach(name IN LISTS ANZ_DELAYED_DLLS)
    set(import_lib /usr/${TOOLCHAIN_PREFIX}/lib/lib${name}.a)
    set(delay_lib ${out_dir}/lib${name}.a)
    if(NOT EXISTS ${import_lib})
      continue()
    endif()
    if(EXISTS ${delay_lib} AND EXISTS ${out_dir}/${name}.dllname)
      file(READ ${out_dir}/${name}.dllname dll_name)
      list(APPEND files ${dll_name})
      continue()
    endif()
    # The DLL's file name as the import library records it (WINSPOOL.DRV, hhctrl.ocx).
    execute_process(COMMAND ${ANZ_STRINGS} -a ${import_lib} OUTPUT_VARIABLE strings_out)
    string(REGEX MATCHALL "[A-Za-z0-9_]+\\.([dD][lL][lL]|[dD][rR][vV]|[oO][cC][xX])" dll_names "${strings_out}")
    list(REMOVE_DUPLICATES dll_names)
    list(LENGTH dll_names count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "lib${name}.a names ${count} DLLs (${dll_names}): no delay import for it")
    endif()
    string(TOLOWER "${dll_names}" dll_name)
    list(APPEND files ${dll_name})
    # Its functions: the code symbols of the import library, undecorated of
    # the leading underscore (a stdcall "@N" stays: -k drops it from the name
    # looked up in the DLL).
    execute_process(COMMAND ${ANZ_NM} -g --defined-only ${import_lib} OUTPUT_VARIABLE symbols_out)
    string(REGEX MATCHALL "[0-9a-fA-F]+ T ${underscore}[^\n]+" code_symbols "${symbols_out}")
    set(def "LIBRARY ${dll_names}\nEXPORTS\n")
    foreach(line IN LISTS code_symbols)
      string(REGEX REPLACE "^[0-9a-fA-F]+ T ${underscore}" "" symbol "${line}")
      string(APPEND def "  ${symbol}\n")
    endforeach()
    file(WRITE ${out_dir}/${name}.def "${def}")
    execute_process(COMMAND ${ANZ_DLLTOOL} -m ${machine} -k -d ${out_dir}/${name}.def
                            -D ${dll_names} --output-delaylib ${delay_lib}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      file(REMOVE ${delay_lib})
      message(FATAL_ERROR "dlltool could not make the delay import of ${name}: ${err}")
    endif()
    file(WRITE ${out_dir}/${name}.dllname "${dll_name}")
  endforeach()
  # The file names of the delay-loaded DLLs (shell32.dll, winspool.drv, ...).
  set(ANZ_DELAYED_DLL_FILES ${files} PARENT_SCOPE)
endfunction()

set(ANZ_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delay-imports)
if(WIN32)
  anz_make_delay_imports(${ANZ_DELAY_IMPORT_DIR})
endif()

# TARGET (an executable) imports statically only ANZ_PROTECTED_DLLS.
function(anz_protect_imports target)
  target_link_directories(${target} BEFORE PRIVATE ${ANZ_DELAY_IMPORT_DIR})
  string(REPLACE ";" "|" allowed "${ANZ_PROTECTED_DLLS}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check-imports.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:${target}> "${allowed}"
    VERBATIM)
endfunction()
