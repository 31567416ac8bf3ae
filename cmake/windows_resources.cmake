# A Windows program's resources: version information from the project's
# version (shown in the file's properties and by the installer) and the icon
# KORVENA_WIN_ICON (an .ico; scripts/windows/build.sh renders it from the
# application's SVG), when given.
#   korvena_windows_resources(TARGET DESCRIPTION ORIGINAL_FILE_NAME)
function(korvena_windows_resources target description original)
  set(KORVENA_RC_DESCRIPTION "${description}")
  set(KORVENA_RC_ORIGINAL "${original}")
  set(KORVENA_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(KORVENA_RC_VERSION "${PROJECT_VERSION}")
  set(KORVENA_RC_ICON "")
  set(icon "${KORVENA_WIN_ICON}")
  if(icon AND EXISTS "${icon}")
    set(KORVENA_RC_ICON "1 ICON \"${icon}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
