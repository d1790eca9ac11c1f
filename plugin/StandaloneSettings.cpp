/*
 * Returns where the Standalone app's settings file lives, chosen per platform at compile time.
 */
#include "plugin/StandaloneSettings.h"

namespace StandaloneSettings
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options options;
    options.filenameSuffix = ".settings";
    // Only macOS reads this subfolder; other platforms ignore it.
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.applicationName = "Snapwell";
    options.folderName = "~/.config";
#else
    options.applicationName = "Snapwell Standalone";
    options.folderName = "Snapwell";
#endif
    return options;
}
} // namespace StandaloneSettings
