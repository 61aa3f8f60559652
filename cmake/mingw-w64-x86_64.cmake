# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads model):
#   cmake -S . -B build/win64/cross -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DQEL_WIN_DEPS_PREFIX=<prefix of the cross-built FFTW> \
#     -DQEL_HOST_TOOLS=<native build>/QelHostTools.cmake
# (scripts/windows-deps.sh and scripts/test-windows.sh do all of it). The build-time tools run on
# the build machine: a native build exports them (QelHostTools.cmake) and this build imports them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QEL_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only from the MinGW sysroot and the cross-built FFTW;
# programs from the build machine.
set(QEL_WIN_DEPS_PREFIX "" CACHE PATH "Prefix of the cross-built dependencies (FFTW)")
set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW_TRIPLET} ${QEL_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(QEL_WIN_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${QEL_WIN_DEPS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# GCC assumes a 32- or 64-byte aligned stack where it spills AVX vectors, but Windows aligns the
# stack to 16 bytes only and GCC does not realign it there: an aligned move (vmovaps, vmovdqa) to
# such a slot faults. The assembler writes every aligned vector move as its unaligned form, which
# costs nothing on aligned data. (scripts/windows-deps.sh builds FFTW the same way.)
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Static runtime: libgcc, libstdc++ and winpthread linked in, no MinGW DLL beside the outputs;
# zlib's static library as well (not zlib1.dll).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
