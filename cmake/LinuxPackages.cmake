# snapwell_<version>_amd64.deb and Snapwell-<version>-linux-x64.tar.gz, made on demand
# (scripts/package.sh, and the test command after the Release build):
#   cmake --build <build folder> --target SnapwellLinuxPackages
add_custom_target(SnapwellLinuxPackages
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/linux-packages.sh
            "${PROJECT_VERSION}" "${CMAKE_BINARY_DIR}/package"
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Snapwell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Snapwell_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "$<TARGET_FILE:Snapwell_Standalone>"
    DEPENDS Snapwell_VST3 Snapwell_LV2 Snapwell_Standalone
    COMMENT "Packing snapwell_${PROJECT_VERSION}_amd64.deb and Snapwell-${PROJECT_VERSION}-linux-x64.tar.gz"
    VERBATIM USES_TERMINAL)
