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

# A GoogleTest binary made of every test source in a folder, registered with CTest; with
# X_SHARDS, as that many shards on X servers of their own (qel_x_test_shards below).
function(qel_test name)
  cmake_parse_arguments(ARG "" "X_SHARDS" "DIRS;LINK" ${ARGN})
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
  if(ARG_X_SHARDS)
    qel_x_test_shards(${name} ${ARG_X_SHARDS})
    return()
  endif()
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

# qel_x_test_shards(<test binary> <n>): a test binary whose X11 cases drive a real server
# (pointer, focus, XTest input) run as <n> GoogleTest shards, each on an X server of its own
# with a private home and temporary folder (cmake/run-with-xvfb.sh), so that they share no
# server, data store or temporary name with each other or any other test. The CTest tests are named
# <binary>_<i>of<n> (<binary> alone for one; ctest -R <binary> selects them all); they are the
# long ones, so a run without earlier timings starts them first.
function(qel_x_test_shards name shards)
  set(env GTEST_TOTAL_SHARDS=${shards})
  if(QEL_SANITIZE_THREAD)
    list(APPEND env "TSAN_OPTIONS=${QEL_TSAN_OPTIONS}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name})
    if(shards GREATER 1)
      set(test ${name}_${number}of${shards})
    endif()
    add_test(NAME ${test} COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-with-xvfb.sh
             $<TARGET_FILE:${name}> --gtest_brief=1)
    # Until their X tests wait for each effect frame by frame rather than fixed times, the X
    # suites still take turns: several at once on a loaded machine miss pointer input.
    set_tests_properties(${test} PROPERTIES TIMEOUT 1200 COST 1000 RESOURCE_LOCK x_input
                         ENVIRONMENT "${env};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# qel_embed_resources(): named files compiled into a target as a resource table.
include(QelEmbed)

# qel_compile_tree(): XML object trees compiled into binary trees by treec.
include(QelTrees)
