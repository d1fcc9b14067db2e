# The module graph. Every engine facility and every game module is its own static library
# that names the modules it uses:
#
#   quill_module(<name> [USES <module>...] [LIBS <target_link_libraries arguments>...] [FILES <file>...])
#
# A game module is its folder src/<name>/, with <name>.h inside as its face. An engine module
# is its public header engine/<name>.h and, beside it, engine/<name>.cpp and the folder
# engine/<name>/ where they exist. Either may add FILES (relative to the calling CMakeLists.txt).
# Modules are named as they are included: `engine/render` for engine/render.h, `terrain` for
# src/terrain/. A module without sources of its own (engine/expected, tasks) is header-only.
#
# A module may include its own headers and those of the modules in its USES, nothing more:
# what a used module uses in turn must be named too where it is included. A check before each
# module's compile holds every `#include "..."` of its files to that, so an include added later
# fails the next build. quill_modules_finish() refuses cycles and writes the graph.

set(QUILL_MODULE_DIR "${CMAKE_BINARY_DIR}/modules")
set_property(GLOBAL PROPERTY QUILL_MODULES "")

# Headers every module sees: the project root, fmt, glm and threads.
add_library(quill_module_base INTERFACE)
target_include_directories(quill_module_base INTERFACE "${PROJECT_SOURCE_DIR}")
target_link_libraries(quill_module_base INTERFACE fmt::fmt glm::glm Threads::Threads)

# The headers nearly every module reads, parsed once for the whole build: parsing them again
# for each file took a fifth of a build under the sanitizers. A module still includes what it
# uses; the include check reads the sources, not this.
# (The module graph's own tests declare modules in projects without a compiler: none there.)
get_property(quill_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if("CXX" IN_LIST quill_languages)
  add_library(quill_pch STATIC "${CMAKE_CURRENT_LIST_DIR}/empty.cpp")
  target_link_libraries(quill_pch PRIVATE quill_module_base)
  target_precompile_headers(quill_pch PRIVATE
    <algorithm> <array> <cmath> <cstdint> <functional> <limits> <memory> <optional> <string>
    <string_view> <vector> <glm/glm.hpp> <glm/gtc/quaternion.hpp> <fmt/format.h>
    "${PROJECT_SOURCE_DIR}/engine/ecs.h" "${PROJECT_SOURCE_DIR}/engine/app.h"
    "${PROJECT_SOURCE_DIR}/engine/transform.h" "${PROJECT_SOURCE_DIR}/engine/asset.h"
    "${PROJECT_SOURCE_DIR}/engine/render.h" "${PROJECT_SOURCE_DIR}/engine/physics.h")
endif()

# A unity build (the test preset's) compiles a module's files in batches, each batch's headers
# parsed once. It needs the names private to each file to be unique in its module: a helper that
# several files use lives once in the module's helpers.h. The files of the modules listed here
# still share some (a kTau here, an about_z() there, beside the culture's own), so they build
# file by file.
set(quill_modules_file_by_file
    woods)

# The target of a module: quill_ and the name with its slashes as underscores.
function(quill_module_target out name)
  string(REPLACE "/" "_" target "quill_${name}")
  set(${out} ${target} PARENT_SCOPE)
endfunction()

function(quill_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBS;FILES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quill_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  # Game modules are included from src/, engine ones with their folder in front.
  if(dir STREQUAL "${PROJECT_SOURCE_DIR}/src")
    set(id "${name}")
  else()
    file(RELATIVE_PATH prefix "${PROJECT_SOURCE_DIR}" "${dir}")
    set(id "${prefix}/${name}")
  endif()
  quill_module_target(target "${id}")

  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/${name}/*.h" "${dir}/${name}/*.cpp")
  # A main.cpp in a module's folder starts a program of its own (the filming build): it links
  # the module, so it is no part of its library and may include what the module cannot.
  list(FILTER files EXCLUDE REGEX "/${name}/main\\.cpp$")
  # Only the engine keeps a face header beside the folder; a game module is all in its folder.
  if(id MATCHES "^engine/")
    foreach(face "${dir}/${name}.h" "${dir}/${name}.cpp")
      if(EXISTS "${face}")
        list(APPEND files "${face}")
      endif()
    endforeach()
  elseif(EXISTS "${dir}/${name}.h" OR EXISTS "${dir}/${name}.cpp")
    message(FATAL_ERROR "quill_module(${name}): a game module lives in its folder: move ${name}.h and "
                        "${name}.cpp into ${dir}/${name}/")
  endif()
  foreach(extra ${arg_FILES})
    if(NOT EXISTS "${dir}/${extra}")
      message(FATAL_ERROR "quill_module(${name}): ${dir}/${extra} does not exist")
    endif()
    list(APPEND files "${dir}/${extra}")
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "quill_module(${name}): ${dir} has no ${name}/ with files in it")
  endif()
  list(SORT files)

  set(relative_files "")
  foreach(f ${files})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
    list(APPEND relative_files "${rel}")
  endforeach()

  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(stamp "${QUILL_MODULE_DIR}/${target}.stamp")
  if(sources)
    add_library(${target} STATIC ${files})
    if(id IN_LIST quill_modules_file_by_file)
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
    if(TARGET quill_pch)
      target_precompile_headers(${target} REUSE_FROM quill_pch)
    endif()
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE ${files})
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} quill_module_base)
  if(NOT id MATCHES "^engine/")
    target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}/src")
  endif()
  foreach(used ${arg_USES})
    quill_module_target(used_target "${used}")
    target_link_libraries(${target} ${scope} ${used_target})
  endforeach()
  if(arg_LIBS)
    target_link_libraries(${target} ${arg_LIBS})
  endif()

  # What the check reads: the module's files and the modules it may include.
  set(allowed ${id} ${arg_USES})
  file(RELATIVE_PATH declared_in "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_FILE}")
  set(spec "${QUILL_MODULE_DIR}/${target}.cmake")
  file(WRITE "${spec}.new"
       "set(module \"${id}\")\nset(declared_in \"${declared_in}\")\n"
       "set(files \"${relative_files}\")\nset(allowed \"${allowed}\")\n")
  file(COPY_FILE "${spec}.new" "${spec}" ONLY_IF_DIFFERENT)
  file(REMOVE "${spec}.new")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSPEC=${spec} -DOWNERS=${QUILL_MODULE_DIR}/owners.cmake
            -DSTAMP=${stamp} -P "${PROJECT_SOURCE_DIR}/cmake/check_module.cmake"
    DEPENDS ${files} "${spec}" "${QUILL_MODULE_DIR}/owners.cmake" "${PROJECT_SOURCE_DIR}/cmake/check_module.cmake"
    COMMENT "Checking the includes of module ${id}"
    VERBATIM)
  # A target of its own, so the check waits for nothing and the compiles wait only for it.
  add_custom_target(${target}_includes ALL DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_includes)

  set_property(GLOBAL APPEND PROPERTY QUILL_MODULES "${id}")
  set_property(GLOBAL PROPERTY "QUILL_MODULE_USES_${id}" "${arg_USES}")
  set_property(GLOBAL PROPERTY "QUILL_MODULE_FILES_${id}" "${relative_files}")
  set_property(GLOBAL PROPERTY "QUILL_MODULE_DECLARED_${id}" "${declared_in}")
endfunction()

# Depth-first walk for quill_modules_finish: fails on the first cycle, naming it.
function(quill_module_visit id path)
  get_property(state GLOBAL PROPERTY "QUILL_MODULE_STATE_${id}")
  if(state STREQUAL "done")
    return()
  endif()
  if(state STREQUAL "open")
    list(FIND path "${id}" at)
    list(SUBLIST path ${at} -1 cycle)
    list(APPEND cycle "${id}")
    list(JOIN cycle " -> " cycle_text)
    message(FATAL_ERROR "The module graph has a cycle: ${cycle_text}\n"
                        "Each module must sit below the ones that use it: move what both sides need into a "
                        "module below them (common is the game's vocabulary), or let one side talk through a "
                        "message or a resource, then drop one of these USES.")
  endif()
  set_property(GLOBAL PROPERTY "QUILL_MODULE_STATE_${id}" "open")
  list(APPEND path "${id}")
  get_property(uses GLOBAL PROPERTY "QUILL_MODULE_USES_${id}")
  foreach(used ${uses})
    quill_module_visit("${used}" "${path}")
  endforeach()
  set_property(GLOBAL PROPERTY "QUILL_MODULE_STATE_${id}" "done")
endfunction()

# After every module is declared: checks the declarations, claims every source file for
# exactly one module (files listed in EXCEPT belong to programs) and writes the graph page
# that the build compares with docs/modules.md.
function(quill_modules_finish)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "EXCEPT")
  get_property(modules GLOBAL PROPERTY QUILL_MODULES)

  foreach(id ${modules})
    get_property(uses GLOBAL PROPERTY "QUILL_MODULE_USES_${id}")
    get_property(declared_in GLOBAL PROPERTY "QUILL_MODULE_DECLARED_${id}")
    foreach(used ${uses})
      if(NOT used IN_LIST modules)
        message(FATAL_ERROR "Module ${id} (${declared_in}) uses ${used}, which is no module. "
                            "Modules: ${modules}")
      endif()
      if(id MATCHES "^engine/" AND NOT used MATCHES "^engine/")
        message(FATAL_ERROR "Engine module ${id} (${declared_in}) uses game module ${used}: "
                            "the engine knows nothing of the game.")
      endif()
    endforeach()
  endforeach()
  foreach(id ${modules})
    quill_module_visit("${id}" "")
  endforeach()

  # Which module owns each file; a file no module claims would be built by nobody.
  set(owners "")
  foreach(id ${modules})
    get_property(files GLOBAL PROPERTY "QUILL_MODULE_FILES_${id}")
    foreach(f ${files})
      get_property(owner GLOBAL PROPERTY "QUILL_OWNER_${f}")
      if(owner)
        message(FATAL_ERROR "${f} belongs to both module ${owner} and module ${id}")
      endif()
      set_property(GLOBAL PROPERTY "QUILL_OWNER_${f}" "${id}")
      string(APPEND owners "set(\"own_${f}\" \"${id}\")\n")
    endforeach()
  endforeach()
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}"
       "${PROJECT_SOURCE_DIR}/engine/*.h" "${PROJECT_SOURCE_DIR}/engine/*.cpp"
       "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.cpp")
  foreach(f ${all_sources})
    get_property(owner GLOBAL PROPERTY "QUILL_OWNER_${f}")
    if(NOT owner AND NOT f IN_LIST arg_EXCEPT)
      message(FATAL_ERROR "${f} belongs to no module: put it in its module's folder (src/<module>/), "
                          "name it in the FILES of its module, or declare a module for it with quill_module().")
    endif()
  endforeach()
  file(WRITE "${QUILL_MODULE_DIR}/owners.cmake.new" "${owners}")
  file(COPY_FILE "${QUILL_MODULE_DIR}/owners.cmake.new" "${QUILL_MODULE_DIR}/owners.cmake" ONLY_IF_DIFFERENT)
  file(REMOVE "${QUILL_MODULE_DIR}/owners.cmake.new")

  # The page: each module and the modules it uses, engine first, each group by name.
  set(engine_rows "")
  set(game_rows "")
  set(sorted ${modules})
  list(SORT sorted)
  foreach(id ${sorted})
    get_property(uses GLOBAL PROPERTY "QUILL_MODULE_USES_${id}")
    list(SORT uses)
    list(JOIN uses ", " uses_text)
    if(NOT uses_text)
      set(uses_text "—")
    endif()
    if(id MATCHES "^engine/")
      string(APPEND engine_rows "| ${id} | ${uses_text} |\n")
    else()
      string(APPEND game_rows "| ${id} | ${uses_text} |\n")
    endif()
  endforeach()
  string(CONCAT page "# The module graph\n\n"
           "Which module may include which. Written from the `quill_module()` lines in\n"
           "`engine/CMakeLists.txt` and `src/CMakeLists.txt`. The build fails when this page\n"
           "differs from them (the target `update_module_graph` rewrites it).\n\n"
           "A game module is its folder `src/<name>/`, included as `<name>/<name>.h` (its face) and\n"
           "`<name>/<file>.h`; an engine facility is its public header `engine/<name>.h` and the folder\n"
           "`engine/<name>/` beside it.\n\n"
           "A module includes its own headers and those of the modules it names, no others: what a\n"
           "used module uses in turn is named again where it is included. CMake refuses cycles when\n"
           "it configures, and an undeclared include fails the build of its module.\n\n"
           "## Engine\n\n| module | uses |\n|---|---|\n${engine_rows}\n"
           "## Game\n\n| module | uses |\n|---|---|\n${game_rows}")
  set(generated "${QUILL_MODULE_DIR}/modules.md")
  file(WRITE "${generated}.new" "${page}")
  file(COPY_FILE "${generated}.new" "${generated}" ONLY_IF_DIFFERENT)
  file(REMOVE "${generated}.new")

  set(doc "${PROJECT_SOURCE_DIR}/docs/modules.md")
  set(stamp "${QUILL_MODULE_DIR}/modules.md.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DGENERATED=${generated} -DDOC=${doc} -DSTAMP=${stamp}
            -P "${PROJECT_SOURCE_DIR}/cmake/check_graph_doc.cmake"
    DEPENDS "${generated}" "${doc}" "${PROJECT_SOURCE_DIR}/cmake/check_graph_doc.cmake"
    COMMENT "Checking docs/modules.md against the module declarations"
    VERBATIM)
  add_custom_target(quill_module_graph ALL DEPENDS "${stamp}")
  add_custom_target(update_module_graph
    COMMAND ${CMAKE_COMMAND} -E copy "${generated}" "${doc}"
    COMMENT "Writing docs/modules.md from the module declarations"
    VERBATIM)
endfunction()
