# Qt's code generators, set up so that a fresh clone reuses what another clone generated:
# - moc through a cache shared by every clone on the machine (cmake/moc_cache.py): a fresh clone
#   otherwise runs moc, about 0.4 s a header, for every header that declares Q_OBJECT;
# - rcc through cmake/rcc_stable.sh, whose output is the same in every clone, so the compiler
#   cache shares the resource units (the fonts' unit alone takes 20 s to compile).
option(TOLVIK_MOC_CACHE "Run moc through the shared moc cache" ON)

function(tolvik_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tolvik_targets_in(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tolvik_use_moc_cache(): call once, after every target is defined.
function(tolvik_use_moc_cache)
  if(NOT TOLVIK_MOC_CACHE)
    return()
  endif()
  set(moc "")
  foreach(prop IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
          IMPORTED_LOCATION_DEBUG IMPORTED_LOCATION_NOCONFIG)
    if(NOT moc)
      get_target_property(moc Qt6::moc ${prop})
    endif()
  endforeach()
  if(NOT TOLVIK_PYTHON OR NOT moc)
    message(STATUS "Tolvik: moc runs without its cache")
    return()
  endif()
  set(launcher ${CMAKE_BINARY_DIR}/tolvik-moc)
  file(CONFIGURE OUTPUT ${launcher} CONTENT
"#!/bin/sh
exec '${TOLVIK_PYTHON}' -S '${CMAKE_SOURCE_DIR}/cmake/moc_cache.py' '${moc}' '${CMAKE_SOURCE_DIR}' '${CMAKE_BINARY_DIR}' \"$@\"
")
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  tolvik_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${launcher})
    endif()
  endforeach()
endfunction()

# tolvik_use_stable_rcc(): call once, after find_package(Qt6) and before any resources.
function(tolvik_use_stable_rcc)
  set(launcher ${CMAKE_BINARY_DIR}/tolvik-rcc)
  set(rcc "")
  foreach(prop IMPORTED_LOCATION IMPORTED_LOCATION_NONE IMPORTED_LOCATION_RELEASE
          IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION_MINSIZEREL IMPORTED_LOCATION_DEBUG
          IMPORTED_LOCATION_NOCONFIG)
    get_target_property(location Qt6::rcc ${prop})
    if(location AND NOT location STREQUAL launcher)
      set(rcc ${location})
    endif()
  endforeach()
  if(NOT rcc)
    return()
  endif()
  file(CONFIGURE OUTPUT ${launcher} CONTENT
"#!/bin/sh
exec /bin/sh '${CMAKE_SOURCE_DIR}/cmake/rcc_stable.sh' '${rcc}' '${CMAKE_SOURCE_DIR}' '${CMAKE_BINARY_DIR}' \"$@\"
")
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(prop IMPORTED_LOCATION IMPORTED_LOCATION_NONE IMPORTED_LOCATION_RELEASE
          IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION_MINSIZEREL IMPORTED_LOCATION_DEBUG
          IMPORTED_LOCATION_NOCONFIG)
    get_target_property(location Qt6::rcc ${prop})
    if(location)
      set_target_properties(Qt6::rcc PROPERTIES ${prop} ${launcher})
    endif()
  endforeach()
endfunction()
