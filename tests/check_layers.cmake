# Fails when a source includes a header of a higher layer. The layers, lowest first (a folder may
# use its own layer and those below; tools, tests, benchmarks and fuzzers stand on top of all):
#   platform/core, platform/settings, platform/resources, platform/data (and fb/),
#   platform/report, framework (ui/, db/, mdi/, report/), ledger, windows with selection and
#   reports, app.
include(${CMAKE_CURRENT_LIST_DIR}/source_files.cmake)

set(layers platform/core platform/settings platform/resources platform/data platform/report
  framework ledger windows app)
# The folders that share a layer with another.
set(alias_selection windows)
set(alias_reports windows)

# The layer's number of a path ("windows/ListAcc.h"), or -1 for what has none (tools, tests).
function(layer_of path out)
  set(rank -1)
  set(i 0)
  foreach(layer ${layers})
    if(path MATCHES "^${layer}/")
      set(rank ${i})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  foreach(folder selection reports)
    if(path MATCHES "^${folder}/")
      list(FIND layers ${alias_${folder}} rank)
    endif()
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

vesk_source_files(files UNTRACKED)
set(bad)
set(checked 0)
foreach(f ${files})
  layer_of(${f} own)
  if(own LESS 0 OR NOT EXISTS ${SOURCE_DIR}/${f})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SOURCE_DIR}/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} used)
    if(used GREATER own)
      list(GET layers ${own} from)
      list(GET layers ${used} to)
      list(APPEND bad "${f} (${from}) includes ${header} (${to})")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "No layered source files found under ${SOURCE_DIR}")
endif()
if(bad)
  string(REPLACE ";" "\n  " shown "${bad}")
  message(FATAL_ERROR "A lower layer includes a higher one (see the layers at the top of "
    "tests/check_layers.cmake and README \"Layers\"):\n  ${shown}")
endif()
message(STATUS "${checked} layered source files include nothing of a higher layer")
