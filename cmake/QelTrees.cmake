# qel_compile_tree(OUTPUT <out.bin> SOURCE <in.xml>)
#
# Compiles an XML object tree into the binary tree format with treec at build time. A relative
# SOURCE is taken from the calling CMakeLists.txt's folder, a relative OUTPUT from its build
# folder. The output is an input of whatever uses it in the same folder (typically
# qel_embed_resources()), which makes the build compile it; it is rebuilt when the source or
# treec changes, and a rejected source fails the build with treec's "file:line: error" line.
function(qel_compile_tree)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE" "" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCE)
    message(FATAL_ERROR "qel_compile_tree: OUTPUT and SOURCE are required")
  endif()
  set(source ${ARG_SOURCE})
  set(output ${ARG_OUTPUT})
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  cmake_path(GET output PARENT_PATH out_dir)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${output}
    COMMAND treec ${source} ${output}
    DEPENDS treec ${source}
    COMMENT "Compiling object tree ${ARG_SOURCE}"
    VERBATIM)
endfunction()
