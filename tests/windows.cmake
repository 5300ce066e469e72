# The unit tests of the Windows build, run under Wine by scripts/test-windows: every test that
# needs no pseudo-terminal (the virtual drive and the scripted drive need one; the drive side of
# Windows is proven end to end through a COM port instead). GoogleTest is built from Debian's
# sources with the cross compiler.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(here ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB quillet_tests CONFIGURE_DEPENDS ${here}/common/*_test.cpp)
tavrel_add_test(NAME quillet_tests LIBS quillet LABELS common SOURCES ${quillet_tests}
                ${here}/support/environment_windows.cpp)

tavrel_add_test(NAME linkor_tests LABELS protocol LIBS linkor mistrel quillet SOURCES
  ${here}/protocol/frame_test.cpp ${here}/protocol/mistrel_test.cpp
  ${here}/protocol/params_encode_test.cpp ${here}/protocol/params_read_test.cpp
  ${here}/protocol/routing_test.cpp ${here}/protocol/serial_names_windows_test.cpp)

tavrel_add_test(NAME companions_tests LABELS companions LIBS dokar linkor quillet SOURCES
  ${here}/companions/tlv_test.cpp ${here}/companions/tlv_kinds_test.cpp
  ${here}/companions/tlv_golden_test.cpp ${here}/companions/name_lists_test.cpp)

# The public header compiled as C, as any C program would use it.
add_executable(sorrel_c_api_test ${here}/archive/c_api_test.c)
target_link_libraries(sorrel_c_api_test PRIVATE sorrel)
add_test(NAME sorrel_c_api_test COMMAND sorrel_c_api_test)

# The settings without Qt: the DPAPI password seal and the registry store.
file(GLOB settings_base_tests CONFIGURE_DEPENDS ${here}/app/settings/*_test.cpp)
list(REMOVE_ITEM settings_base_tests ${here}/app/settings/settings_test.cpp)
tavrel_platform_sources(settings_base_tests)
tavrel_add_test(NAME tavrel_settings_base_tests LABELS app LIBS tavrel_settings_base SOURCES
                ${settings_base_tests})

# The report document, its verdicts and protocol text, and the certificates: the XML of both
# builds is pugixml's (Debian's source package for the cross compiler).
file(GLOB diagnostic_report_tests CONFIGURE_DEPENDS ${here}/app/diagnostic/*_test.cpp)
list(FILTER diagnostic_report_tests EXCLUDE REGEX "/diagnostic_[^/]*$")
tavrel_add_test(NAME diagnostic_report_tests LABELS app LIBS tavrel_diagnostic SOURCES
                ${diagnostic_report_tests})
# (The mail's tests read every message with Python's email package: Linux only.)
tavrel_add_test(NAME documents_tests LABELS app LIBS tavrel_documents quillet SOURCES
  ${here}/app/documents/gost3411_test.cpp ${here}/app/documents/xml_certificate_test.cpp)

# Flushing archive files: errors as errno values, as on Linux (the Windows file of the platform
# layer compiled in: Sorrel's DLL does not export it).
tavrel_add_test(NAME sorrel_file_sync_tests LABELS archive SOURCES
                ${here}/archive/file_sync_test.cpp ${CMAKE_SOURCE_DIR}/archive/src/file_sync_windows.cpp)
target_include_directories(sorrel_file_sync_tests PRIVATE ${CMAKE_SOURCE_DIR}/archive/src)
