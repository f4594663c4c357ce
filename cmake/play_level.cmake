# One career level played by the autopilot, headless, as a new player with a fresh data folder:
#   cmake -DGAME=passenger_rail -DCONTENT=content -DLEVEL=N -DDATA=dir -P play_level.cmake
# Passes when the level is completed within its time with at least one star; skipped (ctest
# matches the message) while the level has no scene file.
set(scene "${CONTENT}/scenes/Level${LEVEL}.json")
if(NOT EXISTS "${scene}")
  message("Level${LEVEL} has no scene file yet")
  return()
endif()
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
execute_process(
  COMMAND "${GAME}" --headless --autopilot --level ${LEVEL} --seed 1 --log-level warn
          --data-dir "${DATA}" --content-dir "${CONTENT}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "Level${LEVEL}: the game ended with ${code}\n${err}")
endif()
string(REGEX MATCH "\\{\"level\"[^\n]*\\}" line "${out}")
if(NOT line)
  message(FATAL_ERROR "Level${LEVEL}: no outcome line\n${out}\n${err}")
endif()
message("${line}")
string(JSON outcome GET "${line}" outcome)
string(JSON stars GET "${line}" stars)
if(NOT outcome STREQUAL "complete")
  message(FATAL_ERROR "Level${LEVEL}: the autopilot's drive ended ${outcome}")
endif()
if(stars LESS 1)
  message(FATAL_ERROR "Level${LEVEL}: completed without a star")
endif()
