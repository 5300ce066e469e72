# The Windows installer (scripts/test-windows, `cpack --config build-windows/CPackConfig.cmake`):
# CPack's NSIS generator with Debian's makensis (package nsis) makes
# tavrel-<version>-setup.exe. It installs the one folder that the Windows build runs from —
# tavrel-cli.exe, the DLLs, the compiler's runtime and the data files beside them — adds the
# Start-menu entries, opens *.tst and *.faf in the viewer and *.fnc as text (tavrel-cli view /
# parse in a console window), and its uninstaller removes all of it again. /S installs and
# uninstalls silently, /D=FOLDER (last) chooses the folder.
set(CPACK_GENERATOR NSIS64)
set(CPACK_PACKAGE_NAME Tavrel)
set(CPACK_PACKAGE_VENDOR "Tavrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "tavrel-${PROJECT_VERSION}-setup")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tavrel)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tavrel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Таврель — тест фискального накопителя")
set(CPACK_NSIS_DISPLAY_NAME "Таврель ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Таврель ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)  # no licence is published yet
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_STRIP_FILES ON)
# The NSIS commands below keep their quotes and backslashes on the way through CPackConfig.cmake.
set(CPACK_VERBATIM_VARIABLES ON)
# A 64-bit installer for the 64-bit program (Wine in CI runs 64-bit code only), with Unicode texts
# for the Russian ones (CPack's template is UTF-8 with a byte-order mark).
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
# Only what the install rules name (no test programs).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Tavrel;ALL;/")

# tavrel-cli is a console program: the Start-menu entries open a console in which it runs.
set(cli "\"$INSTDIR\\tavrel-cli.exe\"")
set(console "$SYSDIR\\cmd.exe")
set(menu "$SMPROGRAMS\\$STARTMENU_FOLDER")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetOutPath \"$INSTDIR\"
  CreateShortCut \"${menu}\\Таврель.lnk\" \"${console}\" '/k \"${cli} --help\"' \"$INSTDIR\\tavrel-cli.exe\"
  CreateShortCut \"${menu}\\Таврель — демонстрация.lnk\" \"${console}\" '/k \"${cli} test --demo\"' \"$INSTDIR\\tavrel-cli.exe\"
")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Таврель.lnk\"
  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Таврель — демонстрация.lnk\"
")

# File types: the class of each extension, with the command that opens a file of it.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "")
foreach(type "tst;Tavrel.Report;Отчет о тестировании ФН;view"
             "faf;Tavrel.Form;Заявление на ФН;view"
             "fnc;Tavrel.Archive;Архив ФН;parse")
  list(GET type 0 ext)
  list(GET type 1 class)
  list(GET type 2 title)
  list(GET type 3 command)
  string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr HKCR \".${ext}\" \"\" \"${class}\"
  WriteRegStr HKCR \"${class}\" \"\" \"${title}\"
  WriteRegStr HKCR \"${class}\\DefaultIcon\" \"\" \"$INSTDIR\\tavrel-cli.exe,0\"
  WriteRegStr HKCR \"${class}\\shell\\open\\command\" \"\" '\"${console}\" /k \"${cli} ${command} \"%1\"\"'")
  # An extension that another program has taken over since is left to it.
  string(APPEND CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  ReadRegStr $0 HKCR \".${ext}\" \"\"
  StrCmp $0 \"${class}\" 0 +2
    DeleteRegKey HKCR \".${ext}\"
  DeleteRegKey HKCR \"${class}\"")
endforeach()
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")

include(CPack)
