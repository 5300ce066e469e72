# The Windows build: Quillet, Mistrel, Linkor, Dokar and Sorrel as DLLs, tavrel-cli.exe with every
# command that needs neither Qt nor the archive store, and the unit tests that need no
# pseudo-terminal (on Windows the drive is reached through a COM port, see scripts/test-windows).
# Included by the top CMakeLists.txt when building for Windows.
set(TAVREL_BENCH OFF)
set(TAVREL_FUZZ OFF)

# Windows names: quillet.dll, not libquillet.dll; every DLL and program in bin/.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Installed (cmake/TavrelNsis.cmake), everything lies in one folder as in bin/: the programs, the
# DLLs and the data files beside them, where every lookup looks first.
set(CMAKE_INSTALL_BINDIR .)
set(CMAKE_INSTALL_LIBDIR lib)  # import libraries (sorrel.dll.a for C programs)
set(TAVREL_INSTALL_DATADIR .)
# zlib links in; no zlib1.dll to ship.
set(ZLIB_USE_STATIC_LIBS ON)
# Unicode Win32 entry points (…W) throughout; no min/max macros from <windows.h>.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# The compiler's own runtime DLLs go beside the programs, so bin/ runs as it is.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "mingw-w64 runtime ${dll} not found")
  endif()
  file(COPY ${dll_path} DESTINATION ${CMAKE_BINARY_DIR}/bin)
  install(FILES ${dll_path} DESTINATION .)
endforeach()

# nlohmann/json is header-only and has no package for the cross compiler: its headers alone, from
# the host, through a folder that holds nothing else (the host's /usr/include must stay out).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/host-headers/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${CMAKE_BINARY_DIR}/host-headers)

# pugixml has no package for the cross compiler: its Debian source package (the version of the
# host's libpugixml-dev, unpacked by scripts/debian-source) is built here as a static library,
# so the reports of both builds come from the same XML code.
set(TAVREL_PUGIXML_SOURCE "" CACHE PATH "Debian's pugixml source package, unpacked")
if(NOT EXISTS "${TAVREL_PUGIXML_SOURCE}/src/pugixml.cpp")
  message(FATAL_ERROR "TAVREL_PUGIXML_SOURCE must name the unpacked pugixml source package "
                      "(scripts/build-windows fetches it with scripts/debian-source)")
endif()
add_library(pugixml STATIC ${TAVREL_PUGIXML_SOURCE}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${TAVREL_PUGIXML_SOURCE}/src)
add_library(pugixml::pugixml ALIAS pugixml)

foreach(dir common protocol companions emulator archive app)
  add_subdirectory(${dir})
endforeach()

if(TAVREL_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

# The about page's text beside the program, as on Linux; then the installer.
tavrel_install_data(FILES ${CMAKE_SOURCE_DIR}/app/shell/data/Readme.txt)
include(TavrelNsis)
