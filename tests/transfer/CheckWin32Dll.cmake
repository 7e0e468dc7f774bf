# cmake -DOBJDUMP=<i686-w64-mingw32-objdump> -DDLL=<Ferrolink.dll> -P CheckWin32Dll.cmake
# The tool on Windows loads Ferrolink.dll by name and binds its four functions by undecorated
# name; the DLL binds WinUSB, SetupAPI and libusb-win32 when it is loaded, and nothing that a
# Windows machine with those three lacks (no mingw run-time DLL).
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "${DLL} was not built")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${DLL}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(SORT imports)
set(expected_imports KERNEL32.dll SETUPAPI.dll WINUSB.DLL libusb0.dll msvcrt.dll)
list(SORT expected_imports)
if(NOT imports STREQUAL expected_imports)
  message(FATAL_ERROR "${DLL} imports [${imports}] instead of [${expected_imports}]")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]*[^\n ][^\n]*\n)*" exports "${dump}")
string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" names "${exports}")
list(TRANSFORM names REPLACE "^[ \t\n]*\\[ *[0-9]+\\] " "")
list(SORT names)
if(NOT names STREQUAL "Close;OpenDevice;Read;Write")
  message(FATAL_ERROR "${DLL} exports [${names}] instead of exactly Close, OpenDevice, Read, Write, undecorated")
endif()
message(STATUS "${DLL}: imports ${imports}; exports ${names}")
