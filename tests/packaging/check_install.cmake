# `cmake --install` into a fresh prefix: the programs, the desktop entry tied to
# the client's window, the icons and the metainfo; the installed programs answer
# --version and --help without a display.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

foreach(f bin/korvena bin/korvena-server bin/korvena-machineid
          share/applications/korvena.desktop share/metainfo/tr.com.korvena.korvena.metainfo.xml
          share/icons/hicolor/scalable/apps/korvena.svg share/icons/hicolor/48x48/apps/korvena.png
          share/icons/hicolor/128x128/apps/korvena.png share/icons/hicolor/256x256/apps/korvena.png
          share/doc/korvena/copyright share/doc/korvena-server/copyright
          share/doc/korvena-server/examples/korvena-server.conf share/doc/korvena/examples/korvena.conf
          lib/systemd/system/korvena-server.service
          lib/sysusers.d/korvena-server.conf share/man/man1/korvena.1.gz share/man/man1/korvena-server.1.gz
          share/man/man1/korvena-machineid.1.gz etc/logrotate.d/korvena-server)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The PNGs have the size their folder names.
foreach(size 48 128 256)
  file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/korvena.png header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 magic)
  string(SUBSTRING "${header}" 32 16 dimensions)
  math(EXPR expected "(${size} << 32) | ${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected}" 2 -1 expected)
  string(LENGTH "${expected}" n)
  while(n LESS 16)
    string(PREPEND expected "0")
    math(EXPR n "${n} + 1")
  endwhile()
  if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL expected)
    message(FATAL_ERROR "korvena.png ${size}: not a ${size}x${size} PNG (${header})")
  endif()
endforeach()

# Qt names the window's WM_CLASS (and the Wayland app id) after the program
# (set as the desktop file name in main.cpp): StartupWMClass must be that name.
file(STRINGS ${PREFIX}/share/applications/korvena.desktop entry)
foreach(line "Exec=korvena" "Icon=korvena" "StartupWMClass=korvena" "Type=Application")
  list(FIND entry "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "korvena.desktop lacks ${line}")
  endif()
endforeach()
file(READ ${PREFIX}/share/metainfo/tr.com.korvena.korvena.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<id>tr.com.korvena.korvena</id>"
   OR NOT metainfo MATCHES "<launchable type=\"desktop-id\">korvena.desktop</launchable>" OR metainfo MATCHES "@")
  message(FATAL_ERROR "tr.com.korvena.korvena.metainfo.xml: not its file name's id, no launchable korvena.desktop, "
                      "or an unfilled value")
endif()
# AppStream's own validator over the installed tree (desktop entry, icons, metainfo).
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${PREFIX}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree: ${out}${err}")
  endif()
endif()

foreach(run "korvena;--version" "korvena;--help" "korvena-server;--version" "korvena-server;serve;--help")
  list(POP_FRONT run program)
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${PREFIX}/bin/${program} ${run}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "${program} ${run}: exit ${rc}: ${err}")
  endif()
endforeach()
# The example configuration is read without a complaint: the server gets as
# far as looking for the database it names.
execute_process(COMMAND env -u KORVENA_DB ${PREFIX}/bin/korvena-server serve
                        --config ${PREFIX}/share/doc/korvena-server/examples/korvena-server.conf
                        --db ${PREFIX}/yok/siparis.db
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Veritabanı bulunamadı: ${PREFIX}/yok/siparis.db")
  message(FATAL_ERROR "the example configuration is refused: exit ${rc}: ${err}")
endif()
# The unit starts the installed server with the installed configuration, as its own user.
file(STRINGS ${PREFIX}/lib/systemd/system/korvena-server.service unit)
foreach(line "ExecStart=/usr/bin/korvena-server serve --config /etc/korvena/korvena-server.conf"
             "User=korvena" "StateDirectory=korvena" "Restart=on-failure" "NoNewPrivileges=yes"
             "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes" "CapabilityBoundingSet="
             "SystemCallFilter=@system-service" "SystemCallFilter=~@privileged" "SystemCallErrorNumber=EPERM"
             "PrivateUsers=yes" "ProtectProc=invisible" "ProcSubset=pid" "MemoryDenyWriteExecute=yes"
             "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX")
  list(FIND unit "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "korvena-server.service lacks ${line}")
  endif()
endforeach()
# Its exposure as systemd rates it stays at most 2.0 (1.2 when written).
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=true --threshold=20
                          ${PREFIX}/lib/systemd/system/korvena-server.service
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "Overall exposure level for korvena-server.service: [0-9.]+" exposure "${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "korvena-server.service: exposure above 2.0: ${exposure}${err}")
  endif()
endif()
# The log's rotation: the file the configuration's example names, reopened by a reload.
file(READ ${PREFIX}/etc/logrotate.d/korvena-server rotation)
if(NOT rotation MATCHES "/var/log/korvena/\\*\\.log {" OR NOT rotation MATCHES "systemctl reload korvena-server.service"
   OR NOT rotation MATCHES "create 0640 korvena korvena")
  message(FATAL_ERROR "etc/logrotate.d/korvena-server: not the rotation of /var/log/korvena/*.log with a reload")
endif()
file(REMOVE_RECURSE ${PREFIX})
