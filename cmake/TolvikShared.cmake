# The test programs, the benches and the developer tools link the product's layers as shared
# libraries, one per static layer (libtolvik_<layer>_shared.so, made of that layer's own objects),
# instead of each carrying its own static copy of what it reaches: 114 bench programs took 12 GB of
# a Debug build folder that way. The programs shipped or started as the product (`tolvik`, the
# stand-in program) link the static layers as before. Every unit compiles with -fPIC, so one set of
# objects serves the archives and the shared libraries, and nothing compiles twice.
#
# The tiers hold as before: a program links the shared form of exactly the layers it named (and of
# their dependencies), so a base-tier test still maps no layer above the models, and the tier check
# of tolvik_add_test_program still reads the names it was given. A changed layer relinks its own
# shared library, not the programs on it (LINK_DEPENDS_NO_SHARED).
#
# Nothing to do for a new test, bench or tool: tolvik_link_shared_layers, called once every target
# exists, rewrites the links of every target under the folders it names.

option(TOLVIK_SHARED_LAYERS "Tests, benches and tools link the layers as shared libraries" ON)

if(TOLVIK_SHARED_LAYERS AND NOT TOLVIK_FUZZ)
  add_compile_options(-fPIC)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC would otherwise not inline a -fPIC function that another library might replace; no one does.
    add_compile_options(-fno-semantic-interposition)
  endif()
endif()

# A product library whose programs outside the product link its shared form: a static library
# defined outside the tests', benches' and tools' folders.
function(tolvik_is_product_archive lib out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT TARGET ${lib})
    return()
  endif()
  get_target_property(imported ${lib} IMPORTED)
  get_target_property(type ${lib} TYPE)
  if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  get_target_property(dir ${lib} SOURCE_DIR)
  foreach(consumer_dir ${TOLVIK_SHARED_CONSUMER_DIRS})
    cmake_path(IS_PREFIX consumer_dir ${dir} NORMALIZE inside)
    if(inside)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# One link item with every product archive it names in its shared form (<lib>_shared, made on
# first use). Plain names and $<LINK_ONLY:name> are rewritten; other expressions are kept.
function(tolvik_shared_item item out)
  set(name "${item}")
  set(wrapped FALSE)
  if(item MATCHES "^\\$<LINK_ONLY:([^<>$]+)>$")
    set(name "${CMAKE_MATCH_1}")
    set(wrapped TRUE)
  endif()
  tolvik_is_product_archive("${name}" product)
  if(NOT product)
    set(${out} "${item}" PARENT_SCOPE)
    return()
  endif()
  tolvik_shared_twin(${name})
  if(wrapped)
    set(${out} "$<LINK_ONLY:${name}_shared>" PARENT_SCOPE)
  else()
    set(${out} "${name}_shared" PARENT_SCOPE)
  endif()
endfunction()

function(tolvik_shared_items out)
  set(mapped)
  foreach(item ${ARGN})
    tolvik_shared_item("${item}" m)
    list(APPEND mapped "${m}")
  endforeach()
  set(${out} "${mapped}" PARENT_SCOPE)
endfunction()

# <lib>_shared: the objects of the archive <lib> as a shared library, linking the shared forms of
# the product archives <lib> links, with <lib>'s usage requirements.
function(tolvik_shared_twin lib)
  set(twin ${lib}_shared)
  if(TARGET ${twin})
    return()
  endif()
  add_library(${twin} SHARED $<TARGET_OBJECTS:${lib}>)
  # A twin calls its own copy of each function it defines, inline ones and templates included:
  # unoptimised, each of those is a call, which the loader otherwise looked up across the hundred
  # libraries a journey maps (a fifth of a journey's CPU). Data (function-local statics, vtables,
  # type info) keeps one copy for the process. An inline function's address then differs from one
  # layer to the next: compare none across layers (no disconnect names an inline slot).
  target_link_options(${twin} PRIVATE -Wl,-Bsymbolic-functions)
  set_target_properties(${twin} PROPERTIES LINKER_LANGUAGE CXX AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  get_target_property(links ${lib} LINK_LIBRARIES)
  get_target_property(iface ${lib} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links)
  endif()
  if(NOT iface)
    set(iface)
  endif()
  # What the archive hands its final link (Qt's resource objects, compiled once for the archive)
  # goes into the shared library and stops there. The rest of its interface stays as it was, its
  # private dependencies as link-only ones: a program linked the archive's libraries (libpulse for
  # the meeting host's tests) and still does.
  set(private_links)
  set(public_links)
  foreach(item ${iface})
    if(item MATCHES "TARGET_OBJECTS")
      list(APPEND private_links "${item}")
    else()
      list(APPEND public_links "${item}")
    endif()
  endforeach()
  foreach(item ${links})
    if(NOT item MATCHES "TARGET_OBJECTS")
      list(APPEND private_links "${item}")
    endif()
  endforeach()
  tolvik_shared_items(private_links ${private_links})
  tolvik_shared_items(public_links ${public_links})
  set_property(TARGET ${twin} PROPERTY LINK_LIBRARIES ${private_links})
  set_property(TARGET ${twin} PROPERTY INTERFACE_LINK_LIBRARIES ${public_links})
  foreach(prop INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
      INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
      INTERFACE_LINK_OPTIONS INTERFACE_LINK_DIRECTORIES)
    get_target_property(value ${lib} ${prop})
    if(value)
      set_property(TARGET ${twin} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
endfunction()

# Every target defined in <dir> and the folders below it.
function(tolvik_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tolvik_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tolvik_link_shared_layers(DIRS <source folders> TARGETS <more targets> KEEP_STATIC <targets>)
# Links every library and program under DIRS, and TARGETS, against the shared forms of the product
# archives; KEEP_STATIC names programs left linked as they are.
function(tolvik_link_shared_layers)
  if(NOT TOLVIK_SHARED_LAYERS OR TOLVIK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(S "" "" "DIRS;TARGETS;KEEP_STATIC" ${ARGN})
  set(TOLVIK_SHARED_CONSUMER_DIRS)
  set(consumers ${S_TARGETS})
  foreach(dir ${S_DIRS})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      list(APPEND TOLVIK_SHARED_CONSUMER_DIRS ${dir})
      get_property(known DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
      if(dir IN_LIST known)
        tolvik_targets_under(${dir} under)
        list(APPEND consumers ${under})
      endif()
    endif()
  endforeach()
  foreach(t ${consumers})
    if(NOT TARGET ${t} OR t IN_LIST S_KEEP_STATIC)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      get_target_property(links ${t} LINK_LIBRARIES)
      if(links)
        tolvik_shared_items(links ${links})
        set_property(TARGET ${t} PROPERTY LINK_LIBRARIES "${links}")
      endif()
    endif()
    if(NOT type STREQUAL "UTILITY")
      get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
      if(iface)
        tolvik_shared_items(iface ${iface})
        set_property(TARGET ${t} PROPERTY INTERFACE_LINK_LIBRARIES "${iface}")
      endif()
    endif()
    if(type STREQUAL "EXECUTABLE")
      # The programs find the libraries through their build path (RUNPATH); a rebuilt library
      # needs no relink of the programs on it.
      set_target_properties(${t} PROPERTIES LINK_DEPENDS_NO_SHARED ON)
    endif()
  endforeach()
endfunction()
