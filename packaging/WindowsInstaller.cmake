# Installation on Windows and the installer, made by cpack -G NSIS: a 64-bit
# installer that puts the program, statically linked, into
# Program Files\Cuelantern, with a Start Menu entry, an entry among the
# installed programs, a firewall rule and an uninstaller. Both run silently
# with /S.

# The framework lists the icon among the program's resources, which only a
# macOS bundle holds; on Windows it is compiled into the program.
set_target_properties (Cuelantern PROPERTIES RESOURCE "")

install (TARGETS Cuelantern
         RUNTIME DESTINATION .
         COMPONENT cuelantern)

install (FILES ${PROJECT_SOURCE_DIR}/LICENSE
         DESTINATION .
         RENAME LICENSE.txt
         COMPONENT cuelantern)

set (CPACK_GENERATOR NSIS)
set (CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};cuelantern;/")
set (CPACK_STRIP_FILES ON)

set (CPACK_PACKAGE_NAME Cuelantern)
set (CPACK_PACKAGE_VENDOR larkspindle)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for MIDI Show Control cues")
set (CPACK_PACKAGE_FILE_NAME Cuelantern-${PROJECT_VERSION}-win64)
set (CPACK_PACKAGE_INSTALL_DIRECTORY Cuelantern)
set (CPACK_PACKAGE_INSTALL_REGISTRY_KEY Cuelantern)
set (CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# NSIS makes a 32-bit installer unless told otherwise, and a 32-bit installer
# would write to the 32-bit Program Files and registry view.
# The one argument holds a space, which CPack would split at: escaped for its
# command line, and once more for its configuration file, which it writes unescaped.
set (CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS [[-XTarget\\ amd64-unicode]])
set (CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")

set (CPACK_NSIS_PACKAGE_NAME Cuelantern)
set (CPACK_NSIS_DISPLAY_NAME Cuelantern)
set (CPACK_NSIS_URL_INFO_ABOUT "https://larkspindle.org/cuelantern/")
set (CPACK_NSIS_CONTACT "cuelantern@larkspindle.org")

# The lantern on the installer, the uninstaller and the entry among the
# installed programs, which takes it from the program itself.
get_target_property (cuelanternGeneratedSources Cuelantern JUCE_GENERATED_SOURCES_DIRECTORY)
set (CPACK_NSIS_MUI_ICON ${cuelanternGeneratedSources}/icon.ico)
set (CPACK_NSIS_MUI_UNIICON ${cuelanternGeneratedSources}/icon.ico)
set (CPACK_NSIS_INSTALLED_ICON_NAME cuelantern.exe)

# What the installer and the uninstaller do beyond CPack's script: closing
# the running copies before any file is touched, the Start Menu entry, the
# rest of the entry among the installed programs and the firewall rule (see
# the file). An upgrade writes over the installed version in place, so CPack's
# uninstall of the old version first is left off: it would remove the old
# version before knowing that the new one can go in.
set (CPACK_NSIS_DEFINES "!include '${CMAKE_CURRENT_LIST_DIR}/windows/Cuelantern.nsh'")
set (CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!insertmacro CuelanternBeforeInstall")
set (CPACK_NSIS_CREATE_ICONS_EXTRA "!insertmacro CuelanternCreateShortcut")
set (CPACK_NSIS_DELETE_ICONS_EXTRA "!insertmacro CuelanternDeleteShortcut")
set (CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro CuelanternAfterInstall")
set (CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro CuelanternBeforeUninstall")

include (CPack)
