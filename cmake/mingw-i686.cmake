# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686), which brings
# windows.h, setupapi.h, winusb.h and their import libraries. Only the transfer library is
# built this way (the top-level CMakeLists.txt stops after transfer/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KX905_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KX905_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KX905_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${KX905_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${KX905_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${KX905_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
