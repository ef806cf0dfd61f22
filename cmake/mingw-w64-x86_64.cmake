# Cross-builds the Windows program on Debian with the MinGW-w64 compilers of the posix thread
# model (JUCE needs std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Libraries Debian does not package for MinGW (libpng, libjpeg, libusb) are built by
# scripts/build-mingw-deps.sh; pass their prefix as TANDREL_MINGW_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TANDREL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${TANDREL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${TANDREL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${TANDREL_MINGW_TRIPLE}-windres REQUIRED)

set(TANDREL_MINGW_DEPS "" CACHE PATH "Prefix of the static MinGW builds of libpng, libjpeg and libusb")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TANDREL_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TANDREL_MINGW_TRIPLE})
if(TANDREL_MINGW_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${TANDREL_MINGW_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE comes from the host's Debian package: its modules are sources, compiled here by the
# cross compiler, and its package configuration imports the host's juceaide, which runs at
# build time on this machine. The configuration lives outside the MinGW root, so it is named
# directly.
if(NOT JUCE_DIR)
    file(GLOB TANDREL_HOST_JUCE_DIRS /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(TANDREL_HOST_JUCE_DIRS)
        list(GET TANDREL_HOST_JUCE_DIRS 0 TANDREL_HOST_JUCE_DIR)
        set(JUCE_DIR ${TANDREL_HOST_JUCE_DIR} CACHE PATH "Host JUCE package configuration")
    endif()
endif()

# pkg-config looks only at the MinGW libraries, never at the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${TANDREL_MINGW_DEPS}/lib/pkgconfig:/usr/${TANDREL_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Settings of this build alone (cheaper compiling), applied after the project is configured.
set(CMAKE_PROJECT_Tandrel_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-project.cmake)
