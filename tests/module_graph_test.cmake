# Script mode: the module graph's two guards on small made-up trees under WORK.
# ROOT is the repository, for cmake/modules.cmake and cmake/check_module.cmake.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

function(expect_failure what result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${what}: passed, but should have failed")
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  foreach(text ${ARGN})
    string(FIND "${flat}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: the error does not say \"${text}\":\n${output}")
    endif()
  endforeach()
endfunction()

# The include check. src/t/x.cpp includes "y.h", which is t's own src/t/y.h found beside it
# and not the module y's src/y.h; it also includes "b.h" of module b, and <vector>. src/t/z.cpp
# includes <y.h>, which is not looked for beside it: module y's.
set(tree "${WORK}/tree")
file(WRITE "${tree}/src/t/x.cpp" "#include \"y.h\"\n  #  include \"b.h\"  // b\n#include <vector>\n")
file(WRITE "${tree}/src/t/z.cpp" "#include <t/y.h>\n#include <y.h>\n")
file(WRITE "${tree}/src/t/y.h" "")
file(WRITE "${tree}/src/y.h" "")
file(WRITE "${tree}/src/b.h" "")
file(WRITE "${WORK}/owners.cmake"
     "set(\"own_src/t/x.cpp\" t)\nset(\"own_src/t/z.cpp\" t)\nset(\"own_src/t/y.h\" t)\n"
     "set(\"own_src/y.h\" y)\nset(\"own_src/b.h\" b)\n")
foreach(allowed "t" "t;b;y")
  file(WRITE "${WORK}/spec.cmake" "set(module t)\nset(declared_in src/CMakeLists.txt)\n"
                                  "set(files src/t/x.cpp src/t/z.cpp)\nset(allowed \"${allowed}\")\n")
  file(REMOVE "${WORK}/t.stamp")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DSPEC=${WORK}/spec.cmake -DOWNERS=${WORK}/owners.cmake
            -DSTAMP=${WORK}/t.stamp -P "${ROOT}/cmake/check_module.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(allowed STREQUAL "t")
    expect_failure("undeclared includes" "${result}" "${output}" "src/t/x.cpp includes \"b.h\" of module b"
                   "src/t/z.cpp includes \"y.h\" of module y It uses only: Add b y to the USES of t")
    if(EXISTS "${WORK}/t.stamp")
      message(FATAL_ERROR "a failed check left its stamp")
    endif()
  elseif(NOT result EQUAL 0 OR NOT EXISTS "${WORK}/t.stamp")
    message(FATAL_ERROR "declared includes failed the check:\n${output}")
  endif()
endforeach()

# Cycles, refused when CMake configures.
set(project "${WORK}/cycle")
file(WRITE "${project}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(cycle NONE)\ninclude(\"${ROOT}/cmake/modules.cmake\")\n"
     "add_subdirectory(src)\nquill_modules_finish()\n")
file(WRITE "${project}/src/CMakeLists.txt"
     "quill_module(a USES b)\nquill_module(b USES c)\nquill_module(c USES a)\nquill_module(d USES a)\n")
foreach(name a b c d)
  file(WRITE "${project}/src/${name}/${name}.h" "")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_failure("a cycle" "${result}" "${output}" "The module graph has a cycle: a -> b -> c -> a")

# A game module is its folder: a face header left beside it in src/ is refused, while the
# engine keeps its public headers beside its folders.
set(project "${WORK}/faces")
file(WRITE "${project}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(faces NONE)\ninclude(\"${ROOT}/cmake/modules.cmake\")\n"
     "add_subdirectory(engine)\nadd_subdirectory(src)\nquill_modules_finish()\n")
file(WRITE "${project}/engine/CMakeLists.txt" "quill_module(e)\n")
file(WRITE "${project}/engine/e.h" "")
file(WRITE "${project}/engine/e/part.h" "")
file(WRITE "${project}/src/CMakeLists.txt" "quill_module(f USES engine/e)\n")
file(WRITE "${project}/src/f/f.h" "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "an engine face beside its folder and a game module in its folder were refused:\n${output}")
endif()
file(WRITE "${project}/src/f.h" "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_failure("a game face beside its folder" "${result}" "${output}"
               "quill_module(f): a game module lives in its folder: move f.h and f.cpp into")

# A program's main.cpp in a module's folder is no part of the module's library (it may include
# what the module cannot), and like src/main.cpp it is named where the graph is finished.
set(project "${WORK}/programs")
file(WRITE "${project}/src/CMakeLists.txt" "quill_module(p)\n")
file(WRITE "${project}/src/p/p.h" "")
file(WRITE "${project}/src/p/main.cpp" "#include \"q/q.h\"\nint main() {}\n")
file(WRITE "${project}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(programs NONE)\ninclude(\"${ROOT}/cmake/modules.cmake\")\n"
     "add_subdirectory(src)\nquill_modules_finish(EXCEPT src/p/main.cpp)\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a module's main.cpp named as a program was refused:\n${output}")
endif()
file(READ "${project}/build/modules/quill_p.cmake" spec)
string(FIND "${spec}" "main.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the module's library took its program's main.cpp:\n${spec}")
endif()
file(REMOVE_RECURSE "${project}/build")
file(WRITE "${project}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(programs NONE)\ninclude(\"${ROOT}/cmake/modules.cmake\")\n"
     "add_subdirectory(src)\nquill_modules_finish()\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${project}/build"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_failure("a program nobody named" "${result}" "${output}" "src/p/main.cpp belongs to no module")
