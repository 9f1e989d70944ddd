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

set(TOLVIK_IMPORTED_LOCATIONS IMPORTED_LOCATION IMPORTED_LOCATION_NONE IMPORTED_LOCATION_RELEASE
  IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION_MINSIZEREL IMPORTED_LOCATION_DEBUG
  IMPORTED_LOCATION_NOCONFIG)

# tolvik_tool_location(<imported tool> <out> [NOT <path>]): the tool's binary, by any configuration.
function(tolvik_tool_location tool out)
  set(found "")
  foreach(prop ${TOLVIK_IMPORTED_LOCATIONS})
    get_target_property(location ${tool} ${prop})
    if(location AND NOT found AND NOT location STREQUAL "${ARGV3}")
      set(found ${location})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tolvik_write_launcher(<path> <command line>): a shell script that runs the command line with the
# launcher's own arguments appended.
function(tolvik_write_launcher path command)
  file(CONFIGURE OUTPUT ${path} CONTENT "#!/bin/sh\nexec ${command} \"$@\"\n")
  file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endfunction()

# tolvik_drop_idle_automoc(): call once, after every target is defined. A target none of whose
# sources (nor the header beside each .cpp, which moc reads too) names a moc or uic macro or
# includes their output gets neither: its autogen step and the empty unit it writes (compiled over
# the target's precompiled header) cost a cold build about a third of a second each, and most
# test programs, benches and fuzz harnesses have nothing to moc. A source not there yet (a
# generated one other than a unity batch) keeps both on.
function(tolvik_drop_idle_automoc)
  tolvik_targets_in(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    if(NOT automoc AND NOT autouic)
      continue()
    endif()
    get_target_property(srcs ${target} SOURCES)
    get_target_property(src_dir ${target} SOURCE_DIR)
    set(needed FALSE)
    foreach(src ${srcs})
      if(src MATCHES "^\\$<")
        set(needed TRUE)
        break()
      endif()
      if(NOT src MATCHES "\\.(cpp|h|hpp|cc|cxx|mm)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${src})
        set(src ${src_dir}/${src})
      endif()
      # A unity batch (written later, at generation) only includes sources the target lists.
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${src} NORMALIZE generated)
      if(generated AND src MATCHES "/unity/[^/]+/unity_[0-9a-f]+\\.cpp$")
        continue()
      endif()
      set(files ${src})
      if(src MATCHES "^(.*)\\.(cpp|cc|cxx|mm)$")
        foreach(suffix .h .hpp _p.h)
          if(EXISTS ${CMAKE_MATCH_1}${suffix})
            list(APPEND files ${CMAKE_MATCH_1}${suffix})
          endif()
        endforeach()
      endif()
      foreach(file ${files})
        if(NOT EXISTS ${file})
          set(needed TRUE)
          break()
        endif()
        file(STRINGS ${file} hits LIMIT_COUNT 1
             REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[<\"](moc_|ui_)|\\.moc[>\"]")
        if(hits)
          set(needed TRUE)
          break()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
  endforeach()
endfunction()

# tolvik_use_moc_cache(): call once, after every target is defined.
function(tolvik_use_moc_cache)
  if(NOT TOLVIK_MOC_CACHE)
    return()
  endif()
  tolvik_tool_location(Qt6::moc moc)
  if(NOT TOLVIK_PYTHON OR NOT moc)
    message(STATUS "Tolvik: moc runs without its cache")
    return()
  endif()
  set(launcher ${CMAKE_BINARY_DIR}/tolvik-moc)
  tolvik_write_launcher(${launcher} "'${TOLVIK_PYTHON}' -S '${CMAKE_SOURCE_DIR}/cmake/moc_cache.py' '${moc}' '${CMAKE_SOURCE_DIR}' '${CMAKE_BINARY_DIR}'")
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
  tolvik_tool_location(Qt6::rcc rcc NOT ${launcher})
  if(NOT rcc)
    return()
  endif()
  tolvik_write_launcher(${launcher} "/bin/sh '${CMAKE_SOURCE_DIR}/cmake/rcc_stable.sh' '${rcc}' '${CMAKE_SOURCE_DIR}' '${CMAKE_BINARY_DIR}'")
  foreach(prop ${TOLVIK_IMPORTED_LOCATIONS})
    get_target_property(location Qt6::rcc ${prop})
    if(location)
      set_target_properties(Qt6::rcc PROPERTIES ${prop} ${launcher})
    endif()
  endforeach()
endfunction()
