# qel_compile_tree(OUTPUT <out.bin> SOURCE <in.xml> | SOURCES <in.xml>...)
#
# Compiles an XML object tree into the binary tree format with treec at build time; several
# SOURCES are joined into one tree in the order given (tools/treec/TreeCompiler.h). A relative
# source is taken from the calling CMakeLists.txt's folder, a relative OUTPUT from its build
# folder. The output is an input of whatever uses it in the same folder (typically
# qel_embed_resources()), which makes the build compile it; it is rebuilt when the source or
# treec changes, and a rejected source fails the build with treec's "file:line: error" line.
function(qel_compile_tree)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE" "SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT OR (NOT ARG_SOURCE AND NOT ARG_SOURCES))
    message(FATAL_ERROR "qel_compile_tree: OUTPUT and SOURCE or SOURCES are required")
  endif()
  set(sources)
  foreach(source ${ARG_SOURCE} ${ARG_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND sources ${source})
  endforeach()
  set(output ${ARG_OUTPUT})
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  cmake_path(GET output PARENT_PATH out_dir)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${output}
    COMMAND treec ${sources} ${output}
    DEPENDS treec ${sources}
    COMMENT "Compiling object tree ${ARG_OUTPUT}"
    VERBATIM)
endfunction()

# qel_user_interface_sources(<var>)
#
# The files of the "UserInterface" tree (Content/UserInterface) in the order treec joins them:
# ui.xml (the editor root and what stands before the windows), templates/*.xml and
# windows/*.xml (each folder sorted by name), main-window.xml.
function(qel_user_interface_sources var)
  set(dir ${PROJECT_SOURCE_DIR}/Content/UserInterface)
  file(GLOB templates CONFIGURE_DEPENDS ${dir}/templates/*.xml)
  file(GLOB windows CONFIGURE_DEPENDS ${dir}/windows/*.xml)
  list(SORT templates)
  list(SORT windows)
  set(${var} ${dir}/ui.xml ${templates} ${windows} ${dir}/main-window.xml PARENT_SCOPE)
endfunction()
