# OpenCV from Debian's per-module packages (scripts/setup.sh), for the
# footage pieces of the stand-ins and the tool: video input, the face
# cascades, the people detector and the trackers. Never for the node.
# Debian's per-module packages ship no CMake or pkg-config file (only the
# libopencv-dev meta package does, with every module and contrib), so the
# headers and libraries are found one by one.
#
# A cross build whose machine has no target OpenCV builds without the footage
# pieces (KIV_HAVE_OPENCV off); a native build requires them.
set(kiv_opencv_modules core imgproc videoio objdetect video)
find_path(KIV_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
set(kiv_opencv_libraries "")
set(KIV_HAVE_OPENCV ON)
foreach(module IN LISTS kiv_opencv_modules)
  find_library(KIV_OPENCV_${module} opencv_${module})
  if(NOT KIV_OPENCV_${module})
    set(KIV_HAVE_OPENCV OFF)
  endif()
  list(APPEND kiv_opencv_libraries ${KIV_OPENCV_${module}})
endforeach()
if(NOT KIV_OPENCV_INCLUDE)
  set(KIV_HAVE_OPENCV OFF)
endif()
# The face cascade of Debian's opencv-data.
find_file(KIV_FACE_CASCADE haarcascade_frontalface_default.xml PATHS /usr/share/opencv4/haarcascades NO_DEFAULT_PATH)

if(KIV_HAVE_OPENCV)
  add_library(kiv_opencv INTERFACE)
  target_include_directories(kiv_opencv SYSTEM INTERFACE ${KIV_OPENCV_INCLUDE})
  target_link_libraries(kiv_opencv INTERFACE ${kiv_opencv_libraries})
  target_compile_definitions(kiv_opencv INTERFACE KIV_HAVE_OPENCV=1)
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "OpenCV for ${CMAKE_SYSTEM_PROCESSOR} not found: the footage sources and the detecting framework are left out")
else()
  message(FATAL_ERROR "OpenCV (core imgproc videoio objdetect video) not found: run scripts/setup.sh")
endif()
