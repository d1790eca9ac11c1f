# Debian's JUCE decodes PNG and JPEG with the system's libraries and bundles no copy of
# its own; for Windows they come from scripts/windows-deps.sh (static, MinGW-w64).
set(SNAPWELL_WINDOWS_DEPS "" CACHE PATH "Folder of the static PNG and JPEG libraries for Windows (scripts/windows-deps.sh)")

find_path(snapwell_png_include png.h PATHS "${SNAPWELL_WINDOWS_DEPS}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(snapwell_png_library png16 PATHS "${SNAPWELL_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(snapwell_jpeg_library jpeg PATHS "${SNAPWELL_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# Static, so that no zlib1.dll has to ship beside the plug-in.
find_library(snapwell_zlib_library NAMES libz.a z)

if(NOT snapwell_png_include OR NOT snapwell_png_library OR NOT snapwell_jpeg_library OR NOT snapwell_zlib_library)
    message(FATAL_ERROR "The Windows build needs the PNG and JPEG libraries: run scripts/windows-deps.sh "
                        "and pass its folder as -DSNAPWELL_WINDOWS_DEPS=<folder>.")
endif()

# Every target that compiles the framework's graphics code (the plug-in, test hosts) gets them.
target_include_directories(juce_graphics INTERFACE "${snapwell_png_include}")
target_link_libraries(juce_graphics INTERFACE
    "${snapwell_png_library}" "${snapwell_jpeg_library}" "${snapwell_zlib_library}")
