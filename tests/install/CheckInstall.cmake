# Installs the build as "cmake --install <build> --prefix /usr/local" would, into a staging
# folder of its own (DESTDIR), so that nothing of the system is touched, and checks what lands
# where: the program in bin, libFerrolink.so in lib, the udev rule in the rules folder, and that
# the program's way to the library, run from beside the installed program, finds the installed
# library.
#   BUILD    the build folder       STAGE    the staging folder, emptied first
#   PROBE    LibraryProbe           BINDIR, LIBDIR, UDEVDIR    the folders of the prefix
set(prefix /usr/local)
set(root ${STAGE}${prefix})
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

if(IS_ABSOLUTE ${UDEVDIR})
  set(rule ${STAGE}${UDEVDIR}/70-kx905.rules)
else()
  set(rule ${root}/${UDEVDIR}/70-kx905.rules)
endif()
foreach(file IN ITEMS ${root}/${BINDIR}/KX905 ${root}/${LIBDIR}/libFerrolink.so ${rule})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the installation lacks ${file}; it holds:\n${output}")
  endif()
endforeach()
execute_process(COMMAND test -x ${root}/${BINDIR}/KX905 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed program cannot be run")
endif()

# The probe stands where the program stands and looks where the program looks.
file(COPY ${PROBE} DESTINATION ${root}/${BINDIR})
get_filename_component(probe_name ${PROBE} NAME)
execute_process(COMMAND ${root}/${BINDIR}/${probe_name}
                RESULT_VARIABLE result OUTPUT_VARIABLE bound OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH ${root}/${LIBDIR}/libFerrolink.so installed)
set(bound_real "")
if(EXISTS "${bound}")
  file(REAL_PATH "${bound}" bound_real)
endif()
if(NOT result EQUAL 0 OR NOT bound_real STREQUAL installed)
  message(FATAL_ERROR "the installed program would not load the installed library: it bound "
                      "\"${bound}\" (exit code ${result}), not ${installed}")
endif()
file(REMOVE_RECURSE ${STAGE})
