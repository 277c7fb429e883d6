# The programs that ship are built without exceptions: their unwind tables,
# the unwinder and the library's exception support would be a quarter of
# Setup.exe. The tests and the tools keep exceptions, and so link the same
# libraries built with them.
#
# Without exceptions and unwind tables. The programs run their code on one
# thread, so function-local statics need no lock (whose library code would
# bring the exception support back).
set(ANZ_NO_EXCEPTIONS_OPTIONS
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions> $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
  -fno-asynchronous-unwind-tables)

# anz_without_exceptions(LIBRARY) makes LIBRARY_noexc: the static library
# LIBRARY built again from the same sources, with the same include folders,
# definitions and options plus those above, linking the _noexc copy of every
# library of this project it links. Call it once every source of the library
# has been added. Only the shipped programs link the copies: in release builds
# they hold the compiler's intermediate code for link-time optimisation
# (cmake/ShippedPrograms.cmake).

function(anz_without_exceptions library)
  set(copy ${library}_noexc)
  if(TARGET ${copy})
    return()
  endif()
  get_target_property(sources ${library} SOURCES)
  get_target_property(folder ${library} SOURCE_DIR)
  set(absolute_sources)
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      list(APPEND absolute_sources "${source}")
    else()
      list(APPEND absolute_sources "${folder}/${source}")
    endif()
  endforeach()
  add_library(${copy} STATIC ${absolute_sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES
                   INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${copy} PRIVATE ${ANZ_NO_EXCEPTIONS_OPTIONS} ${ANZ_SHIPPED_COMPILE_OPTIONS})
  set_target_properties(${copy} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON
                                           INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  get_target_property(links ${library} LINK_LIBRARIES)
  set(copied_links)
  foreach(link IN LISTS links)
    if(TARGET ${link} AND link MATCHES "^anz_")
      anz_without_exceptions(${link})
      list(APPEND copied_links ${link}_noexc)
    elseif(link)
      list(APPEND copied_links ${link})
    endif()
  endforeach()
  target_link_libraries(${copy} PUBLIC ${copied_links})
endfunction()
