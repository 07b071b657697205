# Third-party libraries: Debian's packages natively; for the Windows build the
# static libraries built by scripts/build-mingw-deps.sh into the build folder.
if(VK_BACKEND STREQUAL "win32")
  set(VK_MINGW_DEPS ${CMAKE_BINARY_DIR}/mingw-deps CACHE PATH "Static mingw libraries")
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VK_MINGW_DEPS})
  list(PREPEND CMAKE_PREFIX_PATH ${VK_MINGW_DEPS})
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
find_package(PNG)
if(VK_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
