# Cross build for the phone's architecture with Debian's cross compiler against
# the arm64 packages of the same dependencies (multiarch, scripts/setup-aarch64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config must see only the arm64 .pc files, or libsafec would resolve to
# the build machine's library and fail at link time.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# ctest runs the test programs under user-mode emulation; the arm64 loader and
# libraries sit in their multiarch folders, so no prefix is needed.
find_program(KIV_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-aarch64-run.sh ${KIV_QEMU_AARCH64})

# The aarch64 preset builds the default preset's -O2 without debug info
# (CMAKE_<LANG>_FLAGS_RELWITHDEBINFO): the emulated test runs need none, and
# the cross build takes a third less time without it.
