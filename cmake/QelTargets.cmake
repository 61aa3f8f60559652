# Helpers shared by every target of the project.

# Warnings for our own code; external headers come in as SYSTEM includes.
function(qel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# qel_without_lto([<target>]): the target, or without one every target of the current folder
# made after the call, compiled without the module's link-time optimisation objects: code that
# never goes into the module is linked as plain machine code anyway, and the intermediate code
# would only double its compile time.
function(qel_without_lto)
  if(ARGC)
    get_target_property(options ${ARGV0} COMPILE_OPTIONS)
    if(options)
      list(REMOVE_ITEM options ${QEL_LTO_COMPILE_OPTIONS})
      set_target_properties(${ARGV0} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  else()
    get_directory_property(options COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${QEL_LTO_COMPILE_OPTIONS})
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# qel_linux_module_link(<target>): the link of a VST module for Linux (Corvantis.so and the test
# copies of it). It exports VSTPluginMain only (Plugin/Module/vst2.version): every other symbol,
# the static archives' linked in (FFTW, zlib) among them, stays the module's own. Loading costs
# the host what the linker leaves to the dynamic loader: the symbol table is hashed the GNU way,
# the link optimised (-O1), and a library is needed only when a symbol of it is used
# (--as-needed). The module's pointers into itself (vtables, tables of names and creators: some
# 13,000) are relocated from a compact bitmap (DT_RELR) rather than a 24-byte record each, whose
# 330 KB the loader read page by page, where the linker has it (binutils 2.38, glibc 2.36 to load
# it).
function(qel_linux_module_link target)
  set(version_script ${PROJECT_SOURCE_DIR}/Plugin/Module/vst2.version)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  target_link_options(${target} PRIVATE -Wl,--version-script=${version_script} -Wl,--no-undefined
                      -Wl,-O1 -Wl,--hash-style=gnu -Wl,--as-needed)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QEL_LINKER_PACKS_RELATIVE_RELOCS)
  if(QEL_LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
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
# X_SHARDS, as that many shards on X servers of their own (qel_x_test_shards below); with
# X_CASES too, only the cases that filter selects take the X servers, and the others run as
# HEADLESS_SHARDS shards without a display (qel_headless_test_shards below).
function(qel_test name)
  cmake_parse_arguments(ARG "" "X_SHARDS;X_CASES;HEADLESS_SHARDS" "DIRS;LINK" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  _qel_test_batches(${name} srcs)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  if(QEL_TEST_BATCH GREATER 1)
    # A fixture of a file's own (anonymous namespace) under its tests, in a file that is now
    # included, is no sign of a header shared between units.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  qel_warnings(${name})
  if(ARG_X_SHARDS)
    qel_x_test_shards(${name} ${ARG_X_SHARDS} "${ARG_X_CASES}")
    if(ARG_X_CASES)
      qel_headless_test_shards(${name} ${ARG_HEADLESS_SHARDS} "${ARG_X_CASES}")
    endif()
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

# The test sources of a binary are compiled QEL_TEST_BATCH at a time, each batch as one generated
# source that includes them (set QEL_TEST_BATCH to 1 to compile each alone): GoogleTest's headers
# and ours are parsed, and their inline code compiled, once per batch instead of once per file,
# which was most of a build's time. The generated source names each file by its path from the
# project's root, found through the binary's include path, so that the compiler cache still
# shares the batch between clones in other folders. Each test source keeps the names of its own
# in a namespace named after the file. A file listed in QEL_TEST_ALONE (its path from tests/, for
# files with options of their own) and a file that includes Xlib or windows.h are compiled alone.
set(QEL_TEST_BATCH 8 CACHE STRING "Test sources compiled together in one unit")
set(QEL_TEST_ALONE Zefta/ZeftaVectorMathTest.cpp)
# Includes that bring Xlib or windows.h (a regular expression).
set(QEL_TEST_SYSTEM_HEADERS "X11/|Platform/X11/|tests/Plugin/Wrapper/TopLevelWindowsX\\.h")
if(WIN32)
  string(APPEND QEL_TEST_SYSTEM_HEADERS "|windows\\.h|tests/Support/FatalErrorWindowWatch\\.h"
         "|tests/Plugin/VST/CorvantisModuleTest\\.h")
endif()

# _qel_test_batches(<binary> <list variable>): the sources in the variable replaced by the
# batches' generated sources (and the files compiled alone).
function(_qel_test_batches name var)
  if(QEL_TEST_BATCH LESS_EQUAL 1)
    return()
  endif()
  set(result)
  set(content "")
  set(count 0)
  set(index 0)
  list(APPEND ${var} "")  # the end: writes the last batch
  foreach(src IN LISTS ${var})
    if(src)
      file(RELATIVE_PATH local ${PROJECT_SOURCE_DIR}/tests ${src})
      # Xlib's and windows.h's macros (Bool, None, far, near...) would break the files after it.
      file(STRINGS ${src} system LIMIT_COUNT 1 REGEX "#include [<\"](${QEL_TEST_SYSTEM_HEADERS})")
      if(local IN_LIST QEL_TEST_ALONE OR system)
        list(APPEND result ${src})
        continue()
      endif()
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${src})
      string(APPEND content "#include \"${path}\"\n")
      math(EXPR count "${count} + 1")
    endif()
    if(count GREATER 0 AND (count EQUAL QEL_TEST_BATCH OR NOT src))
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${index}.cpp)
      string(PREPEND content "// Generated by qel_test (cmake/QelTargets.cmake): test sources of ${name}.\n")
      set(old "")
      if(EXISTS ${batch})
        file(READ ${batch} old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE ${batch} ${content})
      endif()
      list(APPEND result ${batch})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# qel_x_test_shards(<test binary> <n> [<cases>]): a test binary whose X11 cases drive a real
# server (pointer, focus, XTest input) run as <n> GoogleTest shards, each on an X server of its
# own with a private home and temporary folder (cmake/run-with-xvfb.sh), so that they share no
# server, data store or temporary name with each other or any other test. With <cases> (a
# GoogleTest filter), only those cases. The CTest tests are named <binary>_<i>of<n> (<binary>
# alone for one; with <cases>, <binary>_x_<i>of<n>; ctest -R <binary> selects them all); they
# are the long ones, so a run without earlier timings starts them first.
function(qel_x_test_shards name shards cases)
  if(cases)
    _qel_test_shards(${name} ${name}_x ${shards} "GTEST_FILTER=${cases}")
  elseif(shards GREATER 1)
    _qel_test_shards(${name} ${name} ${shards} "")
  else()
    _qel_test_shards(${name} "" 1 "")
  endif()
  # Until their X tests wait for each effect frame by frame rather than fixed times, the X
  # suites still take turns: several at once on a loaded machine miss pointer input.
  set_tests_properties(${shard_tests} PROPERTIES COST 1000 RESOURCE_LOCK x_input)
endfunction()

# qel_headless_test_shards(<test binary> <n> <X cases>): the cases of the binary that the filter
# <X cases> leaves out, as <n> shards named <binary>_headless_<i>of<n>, each with a private home
# and temporary folder but no display (run-with-xvfb.sh with QEL_XVFB=off), side by side with
# any other test. They need no server, so they need not take turns; a case that does need one
# would skip without a display, and a skip fails these tests, so no X case hides here.
function(qel_headless_test_shards name shards xcases)
  _qel_test_shards(${name} ${name}_headless ${shards} "GTEST_FILTER=-${xcases};QEL_XVFB=off")
  set_tests_properties(${shard_tests} PROPERTIES COST 500 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# _qel_test_shards(<binary> <prefix> <n> <environment>): the binary as <n> GoogleTest shards
# <prefix>_<i>of<n> (named <binary> when <prefix> is empty) run through run-with-xvfb.sh with
# the given environment; their names in shard_tests of the caller.
function(_qel_test_shards name prefix shards environment)
  set(env GTEST_TOTAL_SHARDS=${shards} ${environment})
  if(QEL_SANITIZE_THREAD)
    list(APPEND env "TSAN_OPTIONS=${QEL_TSAN_OPTIONS}")
  endif()
  set(tests)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name})
    if(prefix)
      set(test ${prefix}_${number}of${shards})
    endif()
    add_test(NAME ${test} COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-with-xvfb.sh
             $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES TIMEOUT 1200 ENVIRONMENT "${env};GTEST_SHARD_INDEX=${index}")
    list(APPEND tests ${test})
  endforeach()
  set(shard_tests ${tests} PARENT_SCOPE)
endfunction()

# qel_embed_resources(): named files compiled into a target as a resource table.
include(QelEmbed)

# qel_compile_tree(): XML object trees compiled into binary trees by treec.
include(QelTrees)

# qel_test_paths(<target> <name> <path> ...): paths a test or benchmark binary reads at run time
# (the source folder, the built module, the command-line host), as functions of the namespace
# qel::test (tests/Support/TestPaths.h) compiled in one generated source of the target. Given
# on every file's command line instead, they would keep the compiler cache from sharing the
# target's objects between clones in other folders. Names: sourceDir, modulePath, vsthostPath,
# gainTestPlugin, failStartModulePath; a name given again keeps its first path. Paths may hold
# generator expressions.
function(qel_test_paths target)
  get_target_property(generated ${target} QEL_TEST_PATHS_SOURCE)
  if(NOT generated)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/test-paths/${target}.cpp)
    set(paths "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},QEL_TEST_PATHS>>")
    string(CONCAT content "// Generated by qel_test_paths (cmake/QelTargets.cmake).\n"
      "#include \"tests/Support/TestPaths.h\"\n\nnamespace qel::test {\n"
      "$<JOIN:${paths},\n>\n}  // namespace qel::test\n")
    file(GENERATE OUTPUT ${generated} CONTENT "${content}")
    target_sources(${target} PRIVATE ${generated})
    set_target_properties(${target} PROPERTIES QEL_TEST_PATHS_SOURCE ${generated})
  endif()
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    get_target_property(names ${target} QEL_TEST_PATH_NAMES)
    if(names AND name IN_LIST names)
      continue()
    endif()
    set_property(TARGET ${target} APPEND PROPERTY QEL_TEST_PATH_NAMES ${name})
    set_property(TARGET ${target} APPEND PROPERTY QEL_TEST_PATHS
      "const char* ${name}() { return \"${path}\"\\; }")
  endwhile()
endfunction()
