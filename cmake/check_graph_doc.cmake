# Script mode: fails when DOC differs from the page GENERATED from the module declarations;
# on success touches STAMP.
cmake_minimum_required(VERSION 3.25)
file(READ "${GENERATED}" want)
set(have "")
if(EXISTS "${DOC}")
  file(READ "${DOC}" have)
endif()
if(NOT have STREQUAL want)
  message(FATAL_ERROR "docs/modules.md does not match the module declarations. Build the target "
                      "update_module_graph to rewrite it from them, and commit it with the change.")
endif()
file(TOUCH "${STAMP}")
