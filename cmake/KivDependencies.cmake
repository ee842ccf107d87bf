# Debian's packages only; scripts/setup.sh installs them on a fresh machine.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SAFEC REQUIRED IMPORTED_TARGET libsafec)

# android-liblog-dev has no pkg-config file.
find_path(ANDROID_LOG_INCLUDE android/log.h PATHS /usr/include/android REQUIRED NO_DEFAULT_PATH)
# A cross build must find the target's liblog, never fall back to the build machine's.
set(kiv_log_dirs /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND kiv_log_dirs /usr/lib/x86_64-linux-gnu/android)
endif()
find_library(ANDROID_LOG_LIBRARY log PATHS ${kiv_log_dirs} REQUIRED NO_DEFAULT_PATH)
get_filename_component(ANDROID_LOG_DIR ${ANDROID_LOG_LIBRARY} DIRECTORY)
add_library(kiv_android_log INTERFACE)
target_include_directories(kiv_android_log SYSTEM INTERFACE ${ANDROID_LOG_INCLUDE})
target_link_libraries(kiv_android_log INTERFACE ${ANDROID_LOG_LIBRARY})
target_link_options(kiv_android_log INTERFACE "LINKER:-rpath,${ANDROID_LOG_DIR}")

if(KIV_SANITIZE STREQUAL "asan")
  # vptr checks need RTTI, which the node is built without; objects cross
  # between RTTI-less node code and the rest, so the check stays off everywhere.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
elseif(KIV_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KIV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KIV_SANITIZE must be asan, tsan or empty")
endif()
if(NOT KIV_SANITIZE STREQUAL "")
  # libsafec is not instrumented: memcpy_s and memset_s go through
  # platform/android/SafeMemShim.h, where the sanitizers see them.
  add_compile_definitions(KIV_INSTRUMENTED_SAFE_MEM)
endif()

if(KIV_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIV_COVERAGE needs clang: its counters are read with llvm-profdata and llvm-cov")
  endif()
  # Every program and the node library carry their own counters; a run writes
  # one profile per process and module wherever LLVM_PROFILE_FILE points.
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()

if(KIV_BUILD_FUZZ)
  # Coverage feedback from every library; only the fuzz targets get the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KIV_BUILD_TESTS)
  # Built from Debian's sources inside the project so that the sanitizer
  # presets instrument the test framework like the code under test.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
