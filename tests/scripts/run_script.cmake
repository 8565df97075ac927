# Runs one end-to-end script on a fresh copy of its card folder and checks the
# exit status and the lines standard error must hold.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CARD}/ DESTINATION ${WORK}/card)
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
# Variables for the scripts that test ${NAME} expansion.
set(ENV{VELKA_TEST_KEY} RETURN)
set(ENV{VELKA_TEST_LOOP} "\${VELKA_TEST_LOOP}")
unset(ENV{VELKA_TEST_UNSET})
# Where a script writes its screenshots.
set(ENV{VELKA_TEST_WORK} ${WORK})
set(window_flag)
if(WINDOW)
  set(window_flag --window)
endif()
set(ram_option)
if(RAM)
  set(ram_option --ram ${RAM})
endif()
execute_process(
  COMMAND ${VELKA} --script ${SCRIPT} --card ${WORK}/card ${window_flag} ${ram_option}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 240)
file(WRITE ${WORK}/stdout.txt "${out}")
file(WRITE ${WORK}/stderr.txt "${err}")
if(NOT "${result}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "status ${result}, wanted ${STATUS}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
if(EXPECT AND EXISTS ${EXPECT})
  file(STRINGS ${EXPECT} wanted)
  foreach(line ${wanted})
    string(REPLACE "<SCRIPT>" "${SCRIPT}" line "${line}")
    # "out: " lines are looked for as text on standard output, "part: " lines as
    # text on standard error; the others as the ends of lines of standard error.
    set(stream err)
    set(ending "\n")
    if(line MATCHES "^out: (.*)$")
      set(line "${CMAKE_MATCH_1}")
      set(stream out)
      set(ending "")
    elseif(line MATCHES "^part: (.*)$")
      set(line "${CMAKE_MATCH_1}")
      set(ending "")
    endif()
    string(FIND "${${stream}}" "${line}${ending}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "standard ${stream}put lacks the line:\n${line}\n--- stdout\n${out}\n--- stderr\n${err}")
    endif()
  endforeach()
endif()

# A "# png: NAME WIDTH HEIGHT [X,Y=RRGGBB ...]" line in the script: the run left
# the PNG file NAME in the work folder (${VELKA_TEST_WORK} in the script), of
# that size, whole, and with those colours at those pixels.
# A "# wav: NAME SAMPLES [HZ]" line: the run left the WAV file NAME in the work
# folder, 16-bit mono at 48 000 Hz, of that many samples and, when HZ is given,
# sounding at that pitch. Each kind is checked by check_<kind>.py.
foreach(kind png wav)
  set(checks)
  if(EXISTS ${SCRIPT})
    file(STRINGS ${SCRIPT} checks REGEX "^# ${kind}: ")
  endif()
  if(checks)
    find_program(PYTHON3 python3 REQUIRED)
  endif()
  foreach(check ${checks})
    string(REGEX REPLACE "^# ${kind}: " "" check "${check}")
    separate_arguments(check UNIX_COMMAND "${check}")
    list(POP_FRONT check name)
    execute_process(
      COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_${kind}.py ${WORK}/${name} ${check}
      RESULT_VARIABLE bad
      OUTPUT_VARIABLE why
      ERROR_VARIABLE why)
    if(bad)
      message(FATAL_ERROR "${why}--- stdout\n${out}\n--- stderr\n${err}")
    endif()
  endforeach()
endforeach()
