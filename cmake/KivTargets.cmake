# Sources of a folder that builds one target: all its .cpp files, so that a
# new file needs no list to be kept. Folders with several programs (tests)
# name each program's files instead.
function(kiv_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Flags of everything that ends up inside zid.ire.zuri.kiv.so. Coordinate code
# must round exactly where it says, so no implicit contraction into FMA.
function(kiv_node_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -ffp-contract=off)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  kiv_warnings(${target})
endfunction()

function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
  # Fields name their mutex (platform/KivThreadSafety.h); clang checks every access.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
endfunction()

# A piece of the node: a static archive that the .so takes whole and that unit
# tests link directly. Each folder under feature/ and platform/ adds one.
function(kiv_add_node_part name)
  add_library(${name} STATIC ${ARGN})
  kiv_node_code(${name})
  set_property(GLOBAL APPEND PROPERTY KIV_NODE_PARTS ${name})
endfunction()

function(kiv_add_node_library)
  get_property(parts GLOBAL PROPERTY KIV_NODE_PARTS)
  add_library(kivnode SHARED ${CMAKE_SOURCE_DIR}/platform/KivExport.cpp)
  kiv_node_code(kivnode)
  set_target_properties(kivnode PROPERTIES
    PREFIX "" OUTPUT_NAME "zid.ire.zuri.kiv" SUFFIX ".so"
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  # Whole archives, so that every exported class lands in the library even
  # when nothing inside the node refers to it; the parts are then named again
  # plainly for their usage requirements, which pulls in nothing twice.
  set(whole "")
  foreach(part IN LISTS parts)
    list(APPEND whole "$<TARGET_FILE:${part}>")
    add_dependencies(kivnode ${part})
  endforeach()
  target_link_options(kivnode PRIVATE "LINKER:--whole-archive" ${whole} "LINKER:--no-whole-archive")
  target_link_libraries(kivnode PRIVATE ${parts})
  target_link_libraries(kivnode PRIVATE kiv_framework kiv_chi_host kiv_android_log PkgConfig::SAFEC Threads::Threads)
  target_link_options(kivnode PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/platform/kivnode.map")
  # A sanitizer runtime is linked into the executable, not into the library,
  # so only plain builds can insist on a library without undefined symbols.
  if(KIV_SANITIZE STREQUAL "")
    target_link_options(kivnode PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET kivnode APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/kivnode.map)
  # Every preset checks what its own link exports: sanitizer and fuzz builds
  # keep out-of-line standard-library instances that a release build inlines.
  add_custom_command(TARGET kivnode POST_BUILD
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/node/CheckExports.sh $<TARGET_FILE:kivnode>
            ${CMAKE_SOURCE_DIR}/platform/kivnode.map
    COMMENT "Checking the exports of zid.ire.zuri.kiv.so against platform/kivnode.map" VERBATIM)
endfunction()

# kiv_add_test(NAME name LABELS unit|e2e|concurrency... SOURCES ... LIBS ...)
function(kiv_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  kiv_warnings(${T_NAME})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE KIV_BUILD_DIR="${CMAKE_BINARY_DIR}/out")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KIV_BUILD_DIR=${CMAKE_BINARY_DIR}/out")
  # A cross-built test that starts a built program must start it emulated too.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "KIV_EMULATOR=${emulator}")
  endif()
endfunction()
