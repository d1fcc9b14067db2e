# Script mode: tools/e2e_trailer's judgement of a run, on a stand-in for the filming build that
# writes a log and three videos of the right size and length and exits 0. A clean log passes; a
# log where a frame came back black fails, though the videos came out whole.
# ROOT is the repository, WORK a folder of the test's own.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/videos")

foreach(frames 105 108)
  execute_process(
    COMMAND ffmpeg -v error -y -f lavfi -i color=c=black:s=2560x1440:r=30 -frames:v ${frames} -c:v libx264
            -preset ultrafast -pix_fmt yuv420p "${WORK}/videos/${frames}.mp4"
    RESULT_VARIABLE result ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make the stand-in's ${frames}-frame video: ${output}")
  endif()
endforeach()

# What a run with every frame whole logs, the lines the script looks for among others.
set(clean_log [=[
[trailer] filming 3 shots: ["road", "meteor", "ufo"]
[trailer] road (3.5 s): set up
[trailer] road: 105 frames filmed (105 came back)
[trailer] meteor (3.6 s): set up
[trailer] meteor: impact at (12, 3, -40)
[trailer] meteor: 108 frames filmed (108 came back)
[trailer] ufo (3.6 s): set up
[trailer] ufo: 108 frames filmed (108 came back)
[trailer] all shots filmed
]=])

# The stand-in, run in the script's work folder: it prints the log beside it and puts the videos
# where the filming build writes them.
function(stand_in name log)
  file(WRITE "${WORK}/${name}.log" "${log}")
  file(WRITE "${WORK}/${name}"
       "#!/bin/sh\n"
       "mkdir -p screenshots/trailer/shots\n"
       "cp '${WORK}/videos/105.mp4' screenshots/trailer/shots/01_road.mp4\n"
       "cp '${WORK}/videos/108.mp4' screenshots/trailer/shots/08_meteor.mp4\n"
       "cp '${WORK}/videos/108.mp4' screenshots/trailer/shots/14_ufo.mp4\n"
       "cat '${WORK}/${name}.log'\n")
  file(CHMOD "${WORK}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(judge name)
  execute_process(COMMAND "${ROOT}/tools/e2e_trailer" "${WORK}/${name}" "${WORK}/${name}_out"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result "${result}" PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

stand_in(clean "${clean_log}")
judge(clean)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a clean run: failed (${result}), but should have passed:\n${output}")
endif()

# The warning of a refused frame, and the error of one written black after three refusals.
set(refused "[trailer] frame 41 came back black: filming it again\n")
set(written "[trailer] frame 41 came back black 4 times: written as it came\n")
foreach(kind refused written)
  string(REPLACE "[trailer] meteor: 108" "${${kind}}[trailer] meteor: 108" log "${clean_log}")
  stand_in(${kind} "${log}")
  judge(${kind})
  if(result EQUAL 0)
    message(FATAL_ERROR "a frame ${kind}: passed, but should have failed:\n${output}")
  endif()
  foreach(text "e2e_trailer: FAIL: frames came back black" "frame 41 came back black")
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "a frame ${kind}: the failure does not say \"${text}\":\n${output}")
    endif()
  endforeach()
endforeach()
