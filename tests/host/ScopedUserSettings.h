#pragma once

// The plug-in keeps the editor's size in the user's settings file, where any instance
// in any project finds it. A host test that writes that file sets the user's own aside
// first and puts it back afterwards: on Linux the file lies under HOME (which the test
// command points at a folder of its own), on Windows under AppData, which no variable
// redirects.

#include <juce_data_structures/juce_data_structures.h>

class ScopedUserSettings
{
public:
    ScopedUserSettings()
    {
        // A set-aside copy left by a run that crashed is the user's: the folder beside
        // it can only be that run's.
        if (setAside().exists())
            folder().deleteRecursively();
        else if (folder().exists())
            folder().moveFileTo (setAside());
    }

    ~ScopedUserSettings()
    {
        folder().deleteRecursively();

        if (setAside().exists())
            setAside().moveFileTo (folder());
    }

    /** The storage options the plug-in's editor opens its settings with
        (editor/WrappedRasterAudioProcessorEditor.cpp), for the per-user file. */
    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Snapwell";
        options.filenameSuffix = "settings";
        options.folderName = "";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    static juce::File file() { return options().getDefaultFile(); }

    /** Writes one value into the user's file, as the plug-in itself would have. */
    static bool write (const juce::String& key, const juce::var& value)
    {
        juce::PropertiesFile settings (options());
        settings.setValue (key, value);
        return settings.save();
    }

private:
    static juce::File folder() { return file().getParentDirectory(); }
    static juce::File setAside()
    {
        return folder().getSiblingFile (folder().getFileName() + " set aside by a host test");
    }
};
