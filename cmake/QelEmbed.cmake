# qel_embed_resources(<target> NAME <TableName> FILES <name>=<path> ...)
#
# Embeds each file into <target> as a resource blob (u32 little-endian length, then the bytes)
# and generates the table qel::<TableName> (a const CResourceEntry array ending in a null row)
# with a header <TableName>.h that declares it. Relative paths are taken from the calling
# CMakeLists.txt's folder. The blobs are regenerated when a file or the tool changes.
# The target installs the table with CResourceReader::setResourceTable() before it fills the map.
function(qel_embed_resources target)
  cmake_parse_arguments(ARG "" "NAME" "FILES" ${ARGN})
  if(NOT ARG_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "qel_embed_resources(${target}): NAME '${ARG_NAME}' is not an identifier")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/qel_embed/${target})
  set(out_src ${out_dir}/${ARG_NAME}.cpp)
  set(out_hdr ${out_dir}/${ARG_NAME}.h)
  set(items)
  set(inputs)
  foreach(item IN LISTS ARG_FILES)
    string(FIND "${item}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "qel_embed_resources(${target}): '${item}' is not name=path")
    endif()
    string(SUBSTRING "${item}" 0 ${eq} name)
    math(EXPR path_start "${eq} + 1")
    string(SUBSTRING "${item}" ${path_start} -1 path)
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND items "${name}=${path}")
    list(APPEND inputs "${path}")
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out_src} ${out_hdr}
    COMMAND qel_embed ${out_src} ${out_hdr} ${ARG_NAME} ${items}
    DEPENDS qel_embed ${inputs}
    COMMENT "Embedding resources of ${target} (${ARG_NAME})"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_src} ${out_hdr})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
