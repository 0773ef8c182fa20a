# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with Debian's mingw-w64 (i686), for hosts that
# load the module as brandolis.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BRANDOLIS_MINGW_TRIPLE i686-w64-mingw32)
# The posix thread model, whatever the system's default: its libstdc++ has
# std::thread and std::mutex, which GoogleTest needs. The module links its
# pthread runtime statically (module/CMakeLists.txt), so the DLL still imports
# nothing but system DLLs.
set(CMAKE_C_COMPILER ${BRANDOLIS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRANDOLIS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRANDOLIS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRANDOLIS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when ctest or the build runs them.
find_program(BRANDOLIS_WINE wine)
if(BRANDOLIS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRANDOLIS_WINE})
endif()
