# Helpers shared by every target of the project.

# Warnings for our own code; external headers come in as SYSTEM includes.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A static library made of every source under the given folders (not recursive).
function(qel_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    # Nothing built here yet: an interface library keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  qel_warnings(${name})
endfunction()

# A GoogleTest binary made of every test source in a folder, registered with CTest.
function(qel_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  qel_warnings(${name})
  # One CTest test per binary: a process per test case costs more than the cases themselves
  # under the sanitizers; a failing case is named in the binary's own output.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
  if(QEL_SANITIZE_THREAD)
    # A report stops the process at once with a failing code, in the binary and in every
    # process it starts (death-test children, the command-line host), so that no report is
    # lost behind a child's own exit code or a test that passes afterwards.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=${QEL_TSAN_OPTIONS}")
  endif()
endfunction()

# qel_embed_resources(): named files compiled into a target as a resource table.
include(QelEmbed)

# qel_compile_tree(): XML object trees compiled into binary trees by treec.
include(QelTrees)
