# Cross build for 32-bit Windows with mingw-w64.
#
# The posix thread model compilers are required: the win32 ones lack
# std::mutex and std::thread, which GoogleTest needs. Programs are linked
# fully static (see the top-level CMakeLists.txt), so no mingw DLL has to
# travel with them.
#
# Tests and other target programs run under wine through
# scripts/wine-run.sh (private prefix, Japanese locale).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VK_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VK_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${VK_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Ranlib")

# Search the mingw sysroot and, when given on the command line (the
# dependency build passes its install folder), further roots before it.
# (list(FIND), not IN_LIST: old projects built with this file lack the policy.)
list(FIND CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_TRIPLE} _vk_sysroot_index)
if(_vk_sysroot_index EQUAL -1)
  list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_TRIPLE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# API level: Windows XP. Newer functions are looked up at run time, so that
# the programs still start where they are missing.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")

get_filename_component(_vk_repo ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_vk_repo}/scripts/wine-run.sh)
