# Every header compiles on its own: one unit per header under src/ and devbackend/src that
# includes just that header, built without the precompiled header and without unity batches, so
# a header that leans on the precompiled header or on what its includer included first fails.
# The units include by the path relative to an include folder and go through the compiler
# cache like everything else, so a clone whose headers did not change builds it from the cache.
# Not part of the default build; scripts/test builds it for a whole run (ninja tolvik_header_check).
function(tolvik_add_header_check)
  set(unit_root ${CMAKE_BINARY_DIR}/header_check)
  set(units)
  foreach(root src devbackend/src)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${root}
      ${CMAKE_SOURCE_DIR}/${root}/*.h)
    foreach(header ${headers})
      set(unit ${unit_root}/${root}/${header}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n" @ONLY)
      list(APPEND units ${unit})
    endforeach()
  endforeach()
  # Units of headers that are gone.
  file(GLOB_RECURSE old_units ${unit_root}/*.cpp)
  foreach(old ${old_units})
    if(NOT old IN_LIST units)
      file(REMOVE ${old})
    endif()
  endforeach()
  add_library(tolvik_header_check OBJECT EXCLUDE_FROM_ALL ${units})
  target_link_libraries(tolvik_header_check PRIVATE tolvik_app tolvik_devbackend_lib)
  set_target_properties(tolvik_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  tolvik_compile_defaults(tolvik_header_check)
endfunction()
