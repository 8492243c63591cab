# velmora_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY xvfb|offscreen]
#                  [TIMEOUT <seconds>] [ARGS <args...>])
# Builds a Qt Test program into build/tests and registers it with ctest. Every test runs
# through tests/isolate.sh, which gives it a fresh HOME, XDG_* and TMPDIR, and a display
# (offscreen by default, or a virtual X server).
set(VELMORA_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh)

function(velmora_add_test name)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
    if(NOT T_DISPLAY)
        set(T_DISPLAY offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_TESTS_DIR})
    target_link_libraries(${name} PRIVATE velmora_testharness Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        VELMORA_FIXTURES_DIR="${VELMORA_FIXTURES_DIR}"
        VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${VELMORA_ISOLATE} ${T_DISPLAY} $<TARGET_FILE:${name}> ${T_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# velmora_add_script_test(<name> COMMAND <cmd...> [DISPLAY ...] [TIMEOUT ...])
# Registers a script (shell, perl) with the same isolation.
function(velmora_add_script_test name)
    cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "COMMAND" ${ARGN})
    if(NOT T_DISPLAY)
        set(T_DISPLAY offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_test(NAME ${name} COMMAND ${VELMORA_ISOLATE} ${T_DISPLAY} ${T_COMMAND})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "VELMORA_FIXTURES_DIR=${VELMORA_FIXTURES_DIR};VELMORA_BINARY_DIR=${CMAKE_BINARY_DIR};VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
