# cmake --install: the programs, the two modules, our shared libraries, the desktop entry
# and the icon.
#
#   <prefix>/bin/                         programs, and `telvista` (prefix made ready, then
#                                         the live view)
#   <prefix>/<libdir>/telvista/           libTKL_Player.so, libtelvista_platform*.so
#   <prefix>/<libdir>/telvista/modules/   Telvista.ocx, Pelvora.dll (telvista-install copies
#                                         them into a user's prefix)
#   <prefix>/share/applications/          telvista.desktop
#   <prefix>/share/icons/hicolor/         the icon
#
# Every run path is relative to $ORIGIN, so the tree works wherever it is installed. The
# modules are loaded from their copies in a user's prefix, where $ORIGIN names the prefix's
# system folder: the programs that load them therefore carry the modules' libraries
# themselves, and the modules find them already loaded.
include(GNUInstallDirs)

set(TELVISTA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/telvista)
set(TELVISTA_INSTALL_MODULEDIR ${TELVISTA_INSTALL_LIBDIR}/modules)
file(RELATIVE_PATH telvista_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${TELVISTA_INSTALL_LIBDIR})
file(RELATIVE_PATH telvista_bin_to_modules /${CMAKE_INSTALL_BINDIR}
  /${TELVISTA_INSTALL_MODULEDIR})

# telvista-install looks for the modules here, relative to its own file, before it falls
# back to the build's.
if(TARGET telvista-install)
  target_compile_definitions(telvista-install PRIVATE
    TELVISTA_MODULES_FROM_BIN="${telvista_bin_to_modules}")
endif()

set(telvista_libs telvista_platform telvista_platform_qt TKL_Player)
foreach(lib ${telvista_libs})
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${lib} LIBRARY DESTINATION ${TELVISTA_INSTALL_LIBDIR})
  endif()
endforeach()

foreach(module Telvista Pelvora)
  if(TARGET ${module})
    set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${module} LIBRARY DESTINATION ${TELVISTA_INSTALL_MODULEDIR})
  endif()
endforeach()

set(telvista_programs telvista-host telvista-install pelvora dvr-sim tkl-mkmedia telvista-prefix
  telvista-tour)
# The programs that load a module (the installer loads it to register it).
set(telvista_module_loaders telvista-host telvista-install pelvora telvista-tour)
foreach(program ${telvista_programs})
  if(NOT TARGET ${program})
    continue()
  endif()
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${telvista_bin_to_lib}")
  if(program IN_LIST telvista_module_loaders)
    foreach(lib ${telvista_libs})
      if(TARGET ${lib})
        target_link_libraries(${program} PRIVATE ${lib})
      endif()
    endforeach()
    # Kept as dependencies although the program calls none of their functions.
    target_link_options(${program} PRIVATE "LINKER:--no-as-needed")
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/telvista DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/telvista.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/telvista.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Artwork kept as files (the control and the dialog draw theirs in code today).
if(EXISTS ${PROJECT_SOURCE_DIR}/artwork)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/artwork/ DESTINATION ${CMAKE_INSTALL_DATADIR}/telvista/artwork)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# camera-sim: the wrapper in bin/, the server script beside the other shared files.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/camera_sim/camera-sim DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/camera_sim/camera_sim.py
  DESTINATION ${CMAKE_INSTALL_DATADIR}/telvista)
