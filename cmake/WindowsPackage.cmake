# Snapwell-<version>-windows-x64.zip: the VST3 bundle, the Standalone app and a text
# on where each goes.
#   cmake --build <Windows build folder> --target SnapwellWindowsZip
set(snapwell_zip_name "Snapwell-${PROJECT_VERSION}-windows-x64.zip")
set(snapwell_zip_stage "${CMAKE_BINARY_DIR}/package/Snapwell-${PROJECT_VERSION}")
set(snapwell_zip "${CMAKE_BINARY_DIR}/package/${snapwell_zip_name}")

set(VERSION "${PROJECT_VERSION}")
configure_file(resources/install/Windows.txt "${CMAKE_BINARY_DIR}/package/README.txt" @ONLY NEWLINE_STYLE CRLF)

add_custom_command(
    OUTPUT "${snapwell_zip}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${snapwell_zip_stage}" "${snapwell_zip}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${snapwell_zip_stage}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Snapwell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "${snapwell_zip_stage}/Snapwell.vst3"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:Snapwell_Standalone>" "${snapwell_zip_stage}/Snapwell.exe"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/package/README.txt" "${snapwell_zip_stage}/README.txt"
    COMMAND ${CMAKE_COMMAND} -E chdir "${CMAKE_BINARY_DIR}/package"
            ${CMAKE_COMMAND} -E tar cf "${snapwell_zip_name}" --format=zip "Snapwell-${PROJECT_VERSION}"
    DEPENDS Snapwell_VST3 Snapwell_Standalone "${CMAKE_BINARY_DIR}/package/README.txt"
    COMMENT "Packing ${snapwell_zip_name}"
    VERBATIM)

add_custom_target(SnapwellWindowsZip ALL DEPENDS "${snapwell_zip}")
