# Helpers shared by every folder's CMakeLists.txt.

# orvane_library(NAME [DEPS dep...]): a static library of every .cpp in the calling folder,
# or an interface library while the folder holds headers only.
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# orvane_add_subdirs(dir...): adds each listed sub-folder; one without a CMakeLists.txt fails.
function(orvane_add_subdirs)
  foreach(dir ${ARGN})
    add_subdirectory(${dir})
  endforeach()
endfunction()

# orvane_test(NAME LIBS lib... [SOURCES src...] [LABELS label...] [TIMEOUT s]):
# one GoogleTest executable; without SOURCES it takes every *Test.cpp in the calling folder.
# Without TIMEOUT the run's own time-out holds (ctest --timeout); give one only to a test that
# needs longer than that.
# Labels: "threaded" (also run under TSan), "e2e" (drives real processes or peers; not under sanitizers).
function(orvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  endif()
  set(timeout_property)
  if(ARG_TIMEOUT)
    set(timeout_property TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if("threaded" IN_LIST ARG_LABELS)
    add_dependencies(threaded_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ORVANE_BUNDLE_DIR="${ORVANE_BUNDLE_DIR}"
    ORVANE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ${timeout_property}
    ENVIRONMENT "TELMARRO_UPDATES_URL=http://127.0.0.1:9/updates.json;TELMARRO_DATA_DIR=${CMAKE_BINARY_DIR}/telmarro-data")
endfunction()

# orvane_script_test(NAME COMMAND cmd... [LABELS label...] [TIMEOUT s]): a shell or Python test;
# TIMEOUT as for orvane_test.
function(orvane_script_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  set(timeout_property)
  if(ARG_TIMEOUT)
    set(timeout_property TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ${timeout_property}
    ENVIRONMENT "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVANE_BINARY_DIR=${CMAKE_BINARY_DIR};ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR};TELMARRO_UPDATES_URL=http://127.0.0.1:9/updates.json;TELMARRO_DATA_DIR=${CMAKE_BINARY_DIR}/telmarro-data")
endfunction()
