#pragma once

#include "editor/BasaltEditor.h"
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
/** Points HOME at a fresh folder for as long as it lives, so settings files (and
    JUCE's dconf cache under X) land there and never in a real home. */
class ScopedHome
{
public:
    ScopedHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          folder (juce::File::createTempFile ("snapwell-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const { return folder; }

    /** Where the framework keeps the per-user settings on Linux. */
    juce::File userSettingsFile() const { return folder.getChildFile (".Snapwell/Snapwell.settings"); }

private:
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
