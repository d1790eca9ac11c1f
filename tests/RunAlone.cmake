# Read by ctest after the tests discovered in a folder. The suite runs side by side
# (ctest -j), as most tests spend their time waiting on a unit's replies; these share
# something that one process at a time must own, so each of them runs alone:
#   - the virtual display: windows clicked and photographed by screen position;
#   - the clipboard, read back after a Catch (any other test's Catch writes it);
#   - the editor's settings files (one set per user on Windows, whatever HOME says).
set(snapwell_run_alone_pattern
    "EditorWindow|EndToEndWindow|WindowRepaint|Wrapper|AboutSnapwell|PresetAnnouncement|PresetFileActions|StandaloneSettings|IdlePanel|TheEditorOpens|TheReleaseOnLoadSwitchTellsTheHost|FromClicksOnItsPanel")

foreach(snapwell_discovered IN ITEMS SnapwellTests_TESTS SnapwellHostTests_TESTS SnapwellPluginRealPortTests_TESTS)
    foreach(snapwell_test IN LISTS ${snapwell_discovered})
        if(snapwell_test MATCHES "${snapwell_run_alone_pattern}")
            set_tests_properties("${snapwell_test}" PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
endforeach()
