# The Windows packages: `cmake --build build-windows --target package` makes
# tolvanic-<version>-win64.zip (the programs, the sample recording, Windows' README, the licence) and
# tolvanic-<version>-win64-setup.exe (NSIS: Program Files, a Start-menu entry, an uninstaller
# that leaves the user's settings and logs alone).
set(CPACK_PACKAGE_NAME "tolvanic")
# Not "Belwyn": the installer keeps its own key under Software\<vendor>, apart from the user's
# settings, which the uninstaller must not touch.
set(CPACK_PACKAGE_VENDOR "Tolvanic developers")
set(CPACK_PACKAGE_VERSION "${TOLVANIC_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tolvanic: GPS position as a Maidenhead locator, and the PC clock against GPS time")
set(CPACK_PACKAGE_FILE_NAME "tolvanic-${TOLVANIC_VERSION_TEXT}-win64")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tolvanic")
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

set(CPACK_NSIS_PACKAGE_NAME "Tolvanic")
set(CPACK_NSIS_DISPLAY_NAME "Tolvanic ${TOLVANIC_VERSION_TEXT}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer for 64-bit programs: it needs no 32-bit layer (nor does Wine on Debian 12
# have one).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
# The window writes its log and capture into its working folder: the shortcut starts it in the
# user's own profile folder, which every user may write to, and not in Program Files. The
# shortcut expands the variable when it starts the program; $OUTDIR is set without creating it.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  Push $OUTDIR
  StrCpy $OUTDIR '%USERPROFILE%'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Tolvanic.lnk' '$INSTDIR\\tolvanic.exe'
  Pop $OUTDIR")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\$MUI_TEMP\\Tolvanic.lnk'")
# The setup's own name: CPack would otherwise give both packages the same base name.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_names.cmake)
include(CPack)
