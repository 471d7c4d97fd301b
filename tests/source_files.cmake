# vesk_source_files(<out> [UNTRACKED]): the C++ sources of SOURCE_DIR relative to it: the files git
# tracks (with UNTRACKED, also new ones it does not ignore), or every one outside build folders
# where there is no checkout.
function(vesk_source_files out)
  cmake_parse_arguments(arg "UNTRACKED" "" "" ${ARGN})
  find_program(GIT git)
  set(files)
  if(GIT AND EXISTS ${SOURCE_DIR}/.git)
    set(which --cached)
    if(arg_UNTRACKED)
      list(APPEND which --others --exclude-standard)
    endif()
    execute_process(COMMAND ${GIT} ls-files ${which} -- *.cpp *.h
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" files "${listed}")
  else()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
    list(FILTER files EXCLUDE REGEX "^build")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
