# Every outside library the project uses, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(MURKLINE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(nlohmann_json REQUIRED)
# Debian splits OpenCV per module and ships its CMake package only with the
# all-modules meta package, so the three modules used are found directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(murkline_opencv INTERFACE)
foreach(module core imgproc dnn)
  find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
  target_link_libraries(murkline_opencv INTERFACE ${OPENCV_${module}_LIBRARY})
endforeach()
target_include_directories(murkline_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
# Image file decoding (PNG, JPEG, BMP) for image intake.
find_library(OPENCV_imgcodecs_LIBRARY opencv_imgcodecs REQUIRED)
add_library(murkline_opencv_imgcodecs INTERFACE)
target_link_libraries(murkline_opencv_imgcodecs INTERFACE murkline_opencv ${OPENCV_imgcodecs_LIBRARY})
# The convolution and matrix kernels under the OCR engine's own layers;
# Debian builds the library on OpenMP, whose thread count the engine sets.
# Its CMake package also asks for OpenCL, which the CPU kernels never use.
find_path(DNNL_INCLUDE_DIR oneapi/dnnl/dnnl.hpp REQUIRED)
find_library(DNNL_LIBRARY dnnl REQUIRED)
add_library(murkline_dnnl INTERFACE)
target_include_directories(murkline_dnnl SYSTEM INTERFACE ${DNNL_INCLUDE_DIR})
target_link_libraries(murkline_dnnl INTERFACE ${DNNL_LIBRARY})
find_package(OpenMP REQUIRED)
find_package(Protobuf REQUIRED)
find_package(ONNX REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
# The tray menu is exported over D-Bus with this library's server.
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)

# Tests bound their work, not their time. These only stop a hang: how long a
# test may wait for one thing and how long one test may run at all, generous
# so a small busy machine passes; the unoptimised sanitizer build is several
# times slower. (The C++ tests take the first from hang_watchdog.hpp.)
if(MURKLINE_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(MURKLINE_HANG_WATCHDOG_SECONDS 1200)
  set(MURKLINE_TEST_TIMEOUT_SECONDS 3600)
else()
  set(MURKLINE_HANG_WATCHDOG_SECONDS 300)
  set(MURKLINE_TEST_TIMEOUT_SECONDS 1200)
endif()

# Adds a GoogleTest executable made of the given sources; its tests run from
# the source tree so fixtures are found by relative path.
function(murkline_test name)
  # RESOURCE_LOCK: tests sharing one outside resource (the display's
  # clipboard, say) that must not run at the same time. OWN_MAIN: the sources
  # bring their own main function.
  cmake_parse_arguments(ARG "OWN_MAIN" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  murkline_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(extra_properties)
  if(ARG_RESOURCE_LOCK)
    set(extra_properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 600
    PROPERTIES
      ENVIRONMENT "MURKLINE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT ${MURKLINE_TEST_TIMEOUT_SECONDS} ${extra_properties})
endfunction()

function(murkline_benchmark name)
  if(NOT MURKLINE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  murkline_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
