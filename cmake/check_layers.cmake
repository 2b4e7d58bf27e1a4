# The folders of the plug-in and its host are layers, lowest first; a file
# may include its own folder's headers and those of lower layers, never a
# higher layer's. Folders outside the list (bench, fuzz, tests, examples)
# sit on top and may include anything.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

set(layers include platform job stream coding intake plugin host)

set(violations "")
foreach(folder ${layers})
  list(FIND layers ${folder} own_level)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
  foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(source_dir ${source} DIRECTORY)
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      # Paths are from the top of the tree, or else relative to the file.
      string(REGEX MATCH "^[^/]+" first "${header}")
      list(FIND layers "${first}" level)
      if(level EQUAL -1 AND EXISTS ${ROOT}/${source_dir}/${header})
        get_filename_component(resolved ${ROOT}/${source_dir}/${header} ABSOLUTE)
        file(RELATIVE_PATH header ${ROOT} ${resolved})
        string(REGEX MATCH "^[^/]+" first "${header}")
        list(FIND layers "${first}" level)
      endif()
      if(level EQUAL -1)
        string(APPEND violations "  ${source} includes \"${header}\", which is no part of the layers\n")
      elseif(level GREATER own_level)
        string(APPEND violations "  ${source} (${folder}/) includes \"${header}\" of the higher folder ${first}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Include order broken (lowest first: ${layers}):\n${violations}")
endif()
