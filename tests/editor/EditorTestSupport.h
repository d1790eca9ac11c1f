#pragma once

#include "editor/BasaltEditor.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"
#include "plugin/BasaltProcessor.h"
#include "support/RecordingPorts.h"
#include "support/SimulatedUnit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace EditorTestSupport
{
/** Keeps a test's settings apart from the user's for as long as it lives. On Linux
    HOME points at a fresh folder (settings files and JUCE's dconf cache under X land
    there). On Windows the settings live in the system's AppData folder, which no
    variable redirects: the Snapwell folder there is moved aside and put back. */
class ScopedHome
{
public:
    ScopedHome() : folder (juce::File::createTempFile ("snapwell-home"))
    {
        folder.createDirectory();
#if JUCE_WINDOWS
        if (settingsFolder().exists())
            settingsFolder().moveFileTo (setAside());
#else
        previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
#endif
    }

    ~ScopedHome()
    {
#if JUCE_WINDOWS
        settingsFolder().deleteRecursively();

        if (setAside().exists())
            setAside().moveFileTo (settingsFolder());
#else
        setenv ("HOME", previous.toRawUTF8(), 1);
#endif
        folder.deleteRecursively();
    }

    /** A fresh folder of the test's own. */
    const juce::File& getFolder() const { return folder; }

    /** Where the framework keeps the per-user settings on this system. */
    static juce::File userSettingsFile()
    {
        auto options = WrappedRasterAudioProcessorEditor::settingsOptions();
        options.commonToAllUsers = false;
        return options.getDefaultFile();
    }

private:
    static juce::File settingsFolder() { return userSettingsFile().getParentDirectory(); }
    static juce::File setAside() { return settingsFolder().getSiblingFile ("Snapwell set aside by a test"); }

    juce::String previous;
    juce::File folder;
};

/** Counts the repaints a visible component and its children ask for, with or
    without a window: it watches the component through a cached image, which sees
    every repaint request that reaches the component. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new Watcher (count)); // the component owns it
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count = 0;

private:
    struct Watcher final : juce::CachedComponentImage
    {
        explicit Watcher (int& c) : counter (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++counter;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++counter;
            return true;
        }
        void releaseResources() override {}
        int& counter;
    };

    juce::Component& component;
};

/** A processor that never finds a unit. */
inline std::unique_ptr<BasaltProcessor> makeDisconnectedProcessor()
{
    return std::make_unique<BasaltProcessor> (
        std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()));
}

/** A processor connected to a simulated Axe-Fx III holding the named preset. */
struct ConnectedProcessor
{
    explicit ConnectedProcessor (const juce::String& presetName) : unit (SimulatedUnit::create())
    {
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");
        unit->loadPreset (12, presetName);
        processor = std::make_unique<BasaltProcessor> (unit->makePorts());
        processor->prepareToPlay (48000.0, 512);
        connected = waitUntil ([this] { return processor->link.isConnected(); }) && unit->waitUntilIdle()
                    && askForName (presetName);
    }

    // A Catch brings the unit's preset, and its name, into the processor.
    bool askForName (const juce::String& expected)
    {
        const auto before = processor->link.getLastCatch().serial;
        processor->link.requestCatch();
        return waitUntil ([&] { return processor->link.getLastCatch().serial != before; })
               && processor->link.presetName.toString() == expected;
    }

    std::shared_ptr<SimulatedUnit> unit;
    std::unique_ptr<BasaltProcessor> processor;
    bool connected = false;
};

/** A panel at its logical size, shown but not on the desktop, as the wrapper holds it. */
struct ShownPanel
{
    explicit ShownPanel (BasaltProcessor& p) : editor (p)
    {
        editor.setBounds (0, 0, 606, 271);
        editor.setVisible (true);
    }

    BasaltEditor editor;
};

/** Runs the message loop for a while (timers, window events, repaints). */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        pumpFor (10);
    }

    return true;
}
} // namespace EditorTestSupport
