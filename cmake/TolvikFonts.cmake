# Brand and icon fonts that Debian lacks (Geist, Geist Mono, Press Start 2P, Lucide).
# scripts/setup fetches them into a cache folder outside git; when they are there,
# the build compiles them in as Qt resources under :/fonts. Without them everything
# still builds and text falls back to Debian's fonts.

set(TOLVIK_FONT_DIR "" CACHE PATH "Folder holding the fetched fonts (default: the user's cache, tolvik-fonts)")

function(tolvik_font_dir out)
  if(TOLVIK_FONT_DIR)
    set(dir ${TOLVIK_FONT_DIR})
  elseif(DEFINED ENV{TOLVIK_FONT_DIR} AND NOT "$ENV{TOLVIK_FONT_DIR}" STREQUAL "")
    set(dir $ENV{TOLVIK_FONT_DIR})
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(dir $ENV{XDG_CACHE_HOME}/tolvik-fonts)
  else()
    set(dir $ENV{HOME}/.cache/tolvik-fonts)
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# tolvik_add_font_resources(<target>)
function(tolvik_add_font_resources target)
  tolvik_font_dir(dir)
  set(fonts)
  if(IS_DIRECTORY ${dir})
    # A changed folder (fonts fetched or updated) reconfigures.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir})
    file(GLOB fonts ${dir}/*.ttf ${dir}/*.otf ${dir}/*.woff)
  endif()
  if(NOT fonts)
    message(STATUS "Tolvik: no fetched fonts in ${dir} (scripts/setup fetches them); text uses Debian's fonts")
    return()
  endif()
  set(staged_dir ${CMAKE_BINARY_DIR}/generated_assets/fonts)
  set(staged)
  foreach(font ${fonts})
    get_filename_component(name ${font} NAME)
    configure_file(${font} ${staged_dir}/${name} COPYONLY)
    list(APPEND staged ${staged_dir}/${name})
  endforeach()
  list(LENGTH staged count)
  message(STATUS "Tolvik: bundling ${count} fonts from ${dir}")
  qt_add_resources(${target} "tolvik_fonts" PREFIX "/fonts" BASE ${staged_dir} FILES ${staged})
endfunction()
