# Fails when a C++ source outside platform/data/fb includes a header of Firebird's client library
# (ibase.h, firebird/...): above that layer the data layer speaks in its own terms (column kinds,
# fb::ServerCode, TScaledNumber), so the client library can change under one folder only.
include(${CMAKE_CURRENT_LIST_DIR}/source_files.cmake)
# New files not yet added count too: a fresh include is caught before its commit.
vesk_source_files(files UNTRACKED)
set(bad)
set(checked 0)
foreach(f ${files})
  if(f MATCHES "^platform/data/fb/" OR NOT EXISTS ${SOURCE_DIR}/${f})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SOURCE_DIR}/${f} found
    REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](ibase\\.h|firebird/)")
  if(found)
    list(APPEND bad "${f}: ${found}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "No source files found under ${SOURCE_DIR}")
endif()
if(bad)
  string(REPLACE ";" "\n  " shown "${bad}")
  message(FATAL_ERROR "Firebird's client headers are included outside platform/data/fb "
    "(use fb::ColumnKind, fb::ServerCode, fb::StatementType, TScaledNumber instead):\n  ${shown}")
endif()
message(STATUS "${checked} source files outside platform/data/fb include no client header")
