# Install layout (GNU folders) and the run-time search path of the installed programs.
# On Debian the libraries go to lib/<multiarch> whatever the prefix, so that one build tree serves
# both `cmake --install` and the package, and the relative paths below hold for both.
if(NOT WIN32 AND NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

# The data files ("FN_install.xml", "KKMReg.txt", scenarios…) and the paths that lead to them from
# the libraries and the programs (see quillet/data_files.h: no fixed path is compiled in).
set(TAVREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavrel)
file(RELATIVE_PATH TAVREL_LIBRARY_TO_DATA /${CMAKE_INSTALL_LIBDIR} /${TAVREL_INSTALL_DATADIR})
file(RELATIVE_PATH TAVREL_PROGRAM_TO_DATA /${CMAKE_INSTALL_BINDIR} /${TAVREL_INSTALL_DATADIR})
file(RELATIVE_PATH TAVREL_PROGRAM_TO_LIBRARY /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

# Installed programs find the libraries under any prefix; the libraries find each other beside
# themselves. Only $ORIGIN paths: a fixed path would point outside a relocated install.
set(CMAKE_INSTALL_RPATH "\$ORIGIN/${TAVREL_PROGRAM_TO_LIBRARY};\$ORIGIN")

# tavrel_install_library(target [DEVELOPMENT]): a shared library under its versioned names; the
# unversioned link name (for -lNAME) only for a library that integrators build against.
# On Windows the DLL goes beside the programs, and only a library for integrators brings its
# import library.
function(tavrel_install_library target)
  cmake_parse_arguments(L "DEVELOPMENT" "" "" ${ARGN})
  if(WIN32)
    install(FILES $<TARGET_FILE:${target}> TYPE BIN)
    if(L_DEVELOPMENT)
      install(FILES $<TARGET_LINKER_FILE:${target}> TYPE LIB)
    endif()
  elseif(L_DEVELOPMENT)
    install(TARGETS ${target} LIBRARY)
  else()
    install(TARGETS ${target} LIBRARY NAMELINK_SKIP)
  endif()
endfunction()

# tavrel_install_data(FILES… [SUBFOLDER name]): data files into share/tavrel[/name].
function(tavrel_install_data)
  cmake_parse_arguments(D "" "SUBFOLDER" "FILES" ${ARGN})
  install(FILES ${D_FILES} DESTINATION ${TAVREL_INSTALL_DATADIR}/${D_SUBFOLDER})
endfunction()

# Installing (and CPack) takes what the build made; it does not build every test program again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
