# The Windows packages, from one folder of packed files (the VST3 bundle and the
# Standalone app, stripped; README.txt, LICENSE.txt and NOTICES.txt):
#   Snapwell-<version>-windows-x64.zip          target SnapwellWindowsZip
#   Snapwell-<version>-windows-x64-setup.exe    target SnapwellWindowsSetup (NSIS's makensis)
set(snapwell_package_dir "${CMAKE_BINARY_DIR}/package")
set(snapwell_zip_name "Snapwell-${PROJECT_VERSION}-windows-x64.zip")
set(snapwell_zip_stage "${snapwell_package_dir}/Snapwell-${PROJECT_VERSION}")
set(snapwell_zip "${snapwell_package_dir}/${snapwell_zip_name}")
set(snapwell_setup "${snapwell_package_dir}/Snapwell-${PROJECT_VERSION}-windows-x64-setup.exe")
set(snapwell_texts "${CMAKE_SOURCE_DIR}/resources/install")

# The texts as Windows' Notepad shows them: CRLF, the version filled in.
set(VERSION "${PROJECT_VERSION}")
configure_file("${snapwell_texts}/windows/README.txt" "${snapwell_package_dir}/texts/README.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file("${snapwell_texts}/NOTICES.txt" "${snapwell_package_dir}/texts/NOTICES.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file("${CMAKE_SOURCE_DIR}/LICENSE" "${snapwell_package_dir}/texts/LICENSE.txt" COPYONLY)
file(READ "${snapwell_package_dir}/texts/LICENSE.txt" snapwell_licence)
string(REPLACE "\n" "\r\n" snapwell_licence "${snapwell_licence}")
file(WRITE "${snapwell_package_dir}/texts/LICENSE.txt" "${snapwell_licence}")

find_program(SNAPWELL_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip REQUIRED)
set(snapwell_vst3_dll "${snapwell_zip_stage}/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3")
set(snapwell_stage_stamp "${snapwell_package_dir}/stage.stamp")

add_custom_command(
    OUTPUT "${snapwell_stage_stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${snapwell_zip_stage}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${snapwell_zip_stage}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory
            "$<GENEX_EVAL:$<TARGET_PROPERTY:Snapwell_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
            "${snapwell_zip_stage}/Snapwell.vst3"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:Snapwell_Standalone>" "${snapwell_zip_stage}/Snapwell.exe"
    # The build keeps its symbols for the tests' backtraces; what users get has none.
    COMMAND "${SNAPWELL_STRIP}" --strip-all "${snapwell_vst3_dll}" "${snapwell_zip_stage}/Snapwell.exe"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${snapwell_package_dir}/texts" "${snapwell_zip_stage}"
    COMMAND ${CMAKE_COMMAND} -E touch "${snapwell_stage_stamp}"
    DEPENDS Snapwell_VST3 Snapwell_Standalone
            "${snapwell_package_dir}/texts/README.txt" "${snapwell_package_dir}/texts/NOTICES.txt"
            "${snapwell_package_dir}/texts/LICENSE.txt"
    COMMENT "Packing the Windows files, stripped"
    VERBATIM)

add_custom_command(
    OUTPUT "${snapwell_zip}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${snapwell_zip}"
    COMMAND ${CMAKE_COMMAND} -E chdir "${snapwell_package_dir}"
            ${CMAKE_COMMAND} -E tar cf "${snapwell_zip_name}" --format=zip "Snapwell-${PROJECT_VERSION}"
    DEPENDS "${snapwell_stage_stamp}"
    COMMENT "Packing ${snapwell_zip_name}"
    VERBATIM)

add_custom_target(SnapwellWindowsZip ALL DEPENDS "${snapwell_zip}")

# The setup program; a machine without NSIS makes the zip alone.
find_program(SNAPWELL_MAKENSIS makensis)
if(SNAPWELL_MAKENSIS)
    get_target_property(snapwell_icon Snapwell JUCE_ICON_FILE)
    add_custom_command(
        OUTPUT "${snapwell_setup}"
        COMMAND "${SNAPWELL_MAKENSIS}" -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${snapwell_zip_stage}
                -DICON=${snapwell_icon} -DOUTFILE=${snapwell_setup} "${snapwell_texts}/windows/Snapwell.nsi"
        DEPENDS "${snapwell_stage_stamp}" "${snapwell_texts}/windows/Snapwell.nsi" "${snapwell_icon}"
        COMMENT "Making Snapwell-${PROJECT_VERSION}-windows-x64-setup.exe"
        VERBATIM)
    add_custom_target(SnapwellWindowsSetup ALL DEPENDS "${snapwell_setup}")
endif()
