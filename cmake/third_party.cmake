# Third-party libraries: Debian's packages natively; for the Windows build the
# static libraries built by scripts/build-mingw-deps.sh into the build folder.
if(VK_BACKEND STREQUAL "win32")
  # libpng, libogg and libvorbis: built once per build folder (a no-op when
  # present), at configure time so that find_package below sees them.
  set(VK_MINGW_DEPS ${CMAKE_BINARY_DIR}/mingw-deps CACHE PATH "Static mingw libraries")
  if(NOT EXISTS ${VK_MINGW_DEPS}/.complete)
    execute_process(
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-mingw-deps.sh ${CMAKE_BINARY_DIR}
      RESULT_VARIABLE _vk_deps_result)
    if(NOT _vk_deps_result EQUAL 0)
      message(FATAL_ERROR "scripts/build-mingw-deps.sh failed (${_vk_deps_result})")
    endif()
  endif()
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VK_MINGW_DEPS})
  list(PREPEND CMAKE_PREFIX_PATH ${VK_MINGW_DEPS})
  # Without this the programs would need zlib1.dll next to them.
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Ogg CONFIG REQUIRED)
  find_package(Vorbis CONFIG REQUIRED)

  # GoogleTest has no mingw package: build it from Debian's sources with the
  # same toolchain, statically (no shared CRT), and name its targets as the
  # native package does.
  if(VK_TESTS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(_vk_gt gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${_vk_gt})
        add_library(GTest::${_vk_gt} ALIAS ${_vk_gt})
      endif()
    endforeach()
    include(GoogleTest)
  endif()
else()
  find_package(ZLIB REQUIRED)
  find_package(PNG)
  if(VK_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
endif()
