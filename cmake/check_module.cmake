# Script mode: fails when a file of the module in SPEC includes a header of a module it does not
# use; on success touches STAMP. SPEC gives module, declared_in, files and allowed; OWNERS maps
# every module file to its module as own_<path>.
cmake_minimum_required(VERSION 3.25)
include("${SPEC}")
include("${OWNERS}")

set(problems "")
foreach(f ${files})
  file(STRINGS "${ROOT}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(beside "${f}" DIRECTORY)
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    # Found as the compiler finds it: a quoted name beside the file first, then under src/, then the root.
    set(bases "src/" "./")
    if(CMAKE_MATCH_1 STREQUAL "\"")
      list(PREPEND bases "${beside}/")
    endif()
    set(owner "")
    foreach(base ${bases})
      cmake_path(SET candidate NORMALIZE "${base}${header}")
      if(DEFINED "own_${candidate}")
        set(owner "${own_${candidate}}")
        break()
      endif()
    endforeach()
    # Headers of no module (the system's, generated ones) are not the graph's business.
    if(owner AND NOT owner IN_LIST allowed)
      string(APPEND problems "  ${f} includes \"${header}\" of module ${owner}\n")
      list(APPEND missing "${owner}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing " " missing_text)
  list(REMOVE_ITEM allowed "${module}")
  list(JOIN allowed " " uses_text)
  message(FATAL_ERROR "Module ${module} includes modules it does not use:\n${problems}"
                      "It uses only: ${uses_text}\n"
                      "Add ${missing_text} to the USES of ${module} in ${declared_in}, "
                      "or drop the include.")
endif()
file(TOUCH "${STAMP}")
