# The camera colour table ":/camera_color.json", generated at build time from the system's
# camera colour data: the D65 matrices of the camera-constants file and the colour and
# forward matrices of the DNG camera profiles. Compressed among the library's resources.
set(VELMORA_CAMCONST_FILE /usr/share/rawtherapee/camconst.json CACHE FILEPATH "Camera constants with D65 matrices")
if(NOT EXISTS ${VELMORA_CAMCONST_FILE})
    message(FATAL_ERROR "No camera constants at ${VELMORA_CAMCONST_FILE}: install rawtherapee-data (scripts/setup.sh)")
endif()
file(GLOB quillon_cameracolor_profiles CONFIGURE_DEPENDS ${VELMORA_DCP_DIR}/*.dcp)

add_executable(quillon-cameracolor tools/cameracolorgen.cpp)
target_link_libraries(quillon-cameracolor PRIVATE corwen_container corwen_buildtool cameraname Qt6::Core)
# A plain tool: no meta-object code, so no automatic code generation that could wait on
# the table it writes.
set_target_properties(quillon-cameracolor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

set(quillon_cameracolor_dir ${CMAKE_CURRENT_BINARY_DIR}/cameracolor)
set(quillon_cameracolor_qrc ${quillon_cameracolor_dir}/cameracolor.qrc)
file(MAKE_DIRECTORY ${quillon_cameracolor_dir})
add_custom_command(OUTPUT ${quillon_cameracolor_qrc} ${quillon_cameracolor_dir}/camera_color.json
    COMMAND quillon-cameracolor ${quillon_cameracolor_dir}/camera_color.json ${quillon_cameracolor_qrc}
        ${VELMORA_CAMCONST_FILE} ${quillon_cameracolor_profiles}
    DEPENDS quillon-cameracolor ${VELMORA_CAMCONST_FILE} ${quillon_cameracolor_profiles}
    COMMENT "Writing the camera colour table"
    VERBATIM)
qt_add_big_resources(quillon_cameracolor_objects ${quillon_cameracolor_qrc})
target_sources(quillon PRIVATE ${quillon_cameracolor_objects})
