# What `cmake --install` puts where. The tools come from this build; the
# runtimes every setup carries are the shipped 32-bit build's output
# (ANZ_RUNTIME_DIR) and, for x64 setups, the x86-64 build's
# (ANZ_RUNTIME_X64_DIR), whichever build installs the tools.
#
#   Linux (prefix /usr)                 Windows archive (prefix = its folder)
#   bin/setup-build, bin/setup-inspect  setup-build.exe, setup-inspect.exe
#   share/anzhuang/runtime/             runtime/
#   share/anzhuang/runtime-x64/         runtime-x64/
#   share/doc/anzhuang/ (README, docs/, examples/)   README.md, docs/, examples/
#   share/man/man1/setup-*.1
#
# setup-build looks for the runtime at exactly these places relative to
# itself (tools/build/RuntimeFolder.cpp).
set(ANZ_RUNTIME_DIR ${PROJECT_SOURCE_DIR}/build/win32/bin CACHE PATH
    "The shipped runtime to install: Setup.exe, Uninstall.exe and the helper libraries (32-bit build)")
set(ANZ_RUNTIME_X64_DIR ${PROJECT_SOURCE_DIR}/build/win64/bin CACHE PATH
    "The runtime of x64 setups to install: the same programs from the x86-64 build")
set(anz_runtime_names Setup.exe Uninstall.exe unpack.dll codec.dll music.dll)
list(TRANSFORM anz_runtime_names PREPEND ${ANZ_RUNTIME_DIR}/ OUTPUT_VARIABLE anz_runtime_files)
list(TRANSFORM anz_runtime_names PREPEND ${ANZ_RUNTIME_X64_DIR}/ OUTPUT_VARIABLE anz_runtime_x64_files)

if(WIN32)
  set(anz_bin_dir .)
  set(anz_runtime_dir runtime)
  set(anz_runtime_x64_dir runtime-x64)
  set(anz_doc_dir .)
else()
  include(GNUInstallDirs)
  set(anz_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(anz_runtime_dir ${CMAKE_INSTALL_DATADIR}/anzhuang/runtime)
  set(anz_runtime_x64_dir ${CMAKE_INSTALL_DATADIR}/anzhuang/runtime-x64)
  set(anz_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/anzhuang)
  install(FILES docs/man/setup-build.1 docs/man/setup-inspect.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(TARGETS setup-build setup-inspect RUNTIME DESTINATION ${anz_bin_dir})
install(FILES ${anz_runtime_files} DESTINATION ${anz_runtime_dir})
install(FILES ${anz_runtime_x64_files} DESTINATION ${anz_runtime_x64_dir})
install(FILES README.md DESTINATION ${anz_doc_dir})
# The licence and the third-party notices: at the Windows archive's top
# level; the Debian package carries them in its copyright file instead.
if(WIN32)
  install(FILES LICENSE THIRD-PARTY-NOTICES DESTINATION ${anz_doc_dir})
endif()
install(DIRECTORY docs/ DESTINATION ${anz_doc_dir}/docs PATTERN man EXCLUDE)
install(DIRECTORY examples DESTINATION ${anz_doc_dir})
