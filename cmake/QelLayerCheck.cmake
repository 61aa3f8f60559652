# The house rule that no include runs upward: each folder may include only from the folders
# listed for it (itself and the floors below). Run as a test: cmake -DROOT=<source dir> -P this.
# A violation fails with the file, the line and the include.
set(layers
  "Platform=Platform"
  "Sources/Core=Platform|Sources/Core"
  "Zefta=Platform|Sources/Core|Zefta"
  "Sources/Net=Platform|Sources/Core|Sources/Net"
  "Sources/Graphics=Platform|Sources/Core|Sources/Graphics"
  "Sources/Audio=Platform|Sources/Core|Zefta|Sources/Audio"
  "Sources/UI=Platform|Sources/Core|Zefta|Sources/Graphics|Sources/Net|Sources/Audio|Sources/UI"
  "Plugin=Platform|Sources|Zefta|Plugin")
set(failures 0)
foreach(layer ${layers})
  string(REPLACE "=" ";" pair "${layer}")
  list(GET pair 0 folder)
  list(GET pair 1 allowed)
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.inc)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^#include \"[A-Za-z]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "^(${allowed})/")
        file(RELATIVE_PATH rel ${ROOT} ${file})
        message(SEND_ERROR "${rel}: includes ${included}, above its floor (${folder})")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} upward includes")
endif()
