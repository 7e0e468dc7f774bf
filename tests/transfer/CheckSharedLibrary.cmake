# cmake -DLIBRARY=<libFerrolink.so> -P CheckSharedLibrary.cmake
# The tool binds OpenDevice, Read, Write and Close by name; nothing else of the library may be
# visible, or its internals could bind to, or be bound by, whatever else a process loads.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
list(TRANSFORM names STRIP)
list(SORT names)
if(NOT names STREQUAL "Close;OpenDevice;Read;Write")
  message(FATAL_ERROR "${LIBRARY} shows [${names}] instead of exactly Close, OpenDevice, Read, Write")
endif()

execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "NEEDED[^\n]*libusb-0\\.1\\.so")
  message(FATAL_ERROR "${LIBRARY} is not linked against libusb-0.1 at load time")
endif()
