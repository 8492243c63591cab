# velmora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY xvfb|offscreen]
#                  [TIMEOUT <seconds>] [ARGS <args...>])
# Builds a Qt Test program into build/tests and registers it with ctest. Every test runs
# through tests/isolate.sh, which gives it a fresh HOME, XDG_* and TMPDIR, and a display
# (offscreen by default, or a virtual X server).
set(VELMORA_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh)

# Registers COMMAND with ctest, run through the isolation script on the given display.
function(_velmora_register_test name display timeout)
    if(NOT display)
        set(display offscreen)
    endif()
    if(NOT timeout)
        set(timeout 300)
    endif()
    add_test(NAME ${name} COMMAND ${VELMORA_ISOLATE} ${display} ${ARGN})
    # Qt Test stops a single test function after its own limit (5 minutes by default): give it
    # the whole test's, so that a loaded machine fails a test only at ctest's bound.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT "VELMORA_FIXTURES_DIR=${VELMORA_FIXTURES_DIR};VELMORA_BINARY_DIR=${CMAKE_BINARY_DIR};VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};QTEST_FUNCTION_TIMEOUT=${timeout}000")
endfunction()

function(velmora_add_test name)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_TESTS_DIR})
    target_link_libraries(${name} PRIVATE velmora_testharness Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        VELMORA_FIXTURES_DIR="${VELMORA_FIXTURES_DIR}"
        VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    _velmora_register_test(${name} "${T_DISPLAY}" "${T_TIMEOUT}" $<TARGET_FILE:${name}> ${T_ARGS})
endfunction()

# velmora_add_script_test(<name> COMMAND <cmd...> [DISPLAY ...] [TIMEOUT ...])
# Registers a script (shell, perl) with the same isolation; the fixture, source and build
# folders reach it as VELMORA_FIXTURES_DIR, VELMORA_SOURCE_DIR and VELMORA_BINARY_DIR.
function(velmora_add_script_test name)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "COMMAND" ${ARGN})
    _velmora_register_test(${name} "${T_DISPLAY}" "${T_TIMEOUT}" ${T_COMMAND})
endfunction()

# velmora_add_qml_test(<name> <folder> [DISPLAY xvfb|offscreen] [TIMEOUT <seconds>]
#                      [ENVIRONMENT <VAR=value>...])
# Runs every tst_*.qml file of <folder> (relative to the calling CMakeLists.txt) in the QML
# test runner of app/qml, which prepares each engine as the program does (registrations,
# context properties with test doubles, the theme). Tests that render use DISPLAY xvfb: they
# get the xcb platform on a virtual X server and the scene graph on OpenGL (Mesa's software
# rasteriser).
function(velmora_add_qml_test name folder)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "ENVIRONMENT" ${ARGN})
    get_filename_component(_input ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    _velmora_register_test(${name} "${T_DISPLAY}" "${T_TIMEOUT}"
        $<TARGET_FILE:velmora_qmltestrunner> -input ${_input})
    if(T_DISPLAY STREQUAL "xvfb")
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QSG_RHI_BACKEND=opengl")
    endif()
    if(T_ENVIRONMENT)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${T_ENVIRONMENT})
    endif()
endfunction()

# Tests whose program instances elect the running instance run one at a time. Each test has
# a runtime folder of its own, but on one file system: the election's System V key is made
# from 16 bits of its key file's inode, so instances of two tests side by side can draw the
# same key, and one then finds the other's live segment and stands aside as a client.
function(velmora_elects)
    set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK instance_election)
endfunction()
