# A library that compiles every header of ours on its own, so that each one includes what it
# uses. Part of the normal build; nothing links it.
function(qel_header_check)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
       RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/Platform/*.h ${PROJECT_SOURCE_DIR}/Sources/*.h
       ${PROJECT_SOURCE_DIR}/Zefta/*.h ${PROJECT_SOURCE_DIR}/Plugin/*.h)
  # Each platform's own backends include that platform's headers only.
  if(WIN32)
    list(FILTER headers EXCLUDE REGEX "^Platform/(X11|Linux)/")
  else()
    list(FILTER headers EXCLUDE REGEX "^Platform/Win32/")
  endif()
  set(srcs)
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} id)
    set(src ${CMAKE_BINARY_DIR}/header_check/${id}.cpp)
    set(content "#include \"${header}\"\n")
    if(EXISTS ${src})
      file(READ ${src} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL content)
      file(WRITE ${src} ${content})
    endif()
    list(APPEND srcs ${src})
  endforeach()
  add_library(qel_header_check OBJECT ${srcs})
  target_include_directories(qel_header_check PRIVATE ${PROJECT_SOURCE_DIR})
  qel_warnings(qel_header_check)
  qel_without_lto(qel_header_check)
endfunction()
