// Pictures of the real panel, drawn by the editor itself (a snapshot of the
// component, as the window tests' screenshots show it), at 1x (606 x 271) and
// 2x (1212 x 542), so the art can be judged without a host or a display.
//
//   SnapwellArtPreview <output folder>
//
// Writes, for each scale N (1 and 2):
//   panel-no-unit-Nx.png    no unit: dark lamps, the connection warning
//   panel-connected-Nx.png  a simulated unit connected: lit lamps, its preset name
//   panel-pressed-Nx.png    connected, switches held, lamps latched, maker banner shown

#include "editor/WrappedRasterAudioProcessorEditor.h"
#include "plugin/BasaltProcessor.h"
#include "support/SimulatedUnit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr auto presetName = "Plexi Crunch 1959 - Lead";

enum class State
{
    noUnit,
    connected,
    pressed
};

std::unique_ptr<BasaltProcessor> makeProcessor (State state, std::shared_ptr<SimulatedUnit>& unit)
{
    if (state == State::noUnit)
        return std::make_unique<BasaltProcessor> (SimulatedUnit::create()->makePorts()); // a unit with no ports

    unit = SimulatedUnit::create();
    unit->addOutput ("Axe-Fx III MIDI Out");
    unit->addInput ("Axe-Fx III MIDI In");
    unit->loadPreset (3, presetName);

    auto processor = std::make_unique<BasaltProcessor> (unit->makePorts());
    processor->prepareToPlay (48000.0, 512);

    if (! waitUntil ([&] { return processor->link.isConnected(); }))
        throw std::runtime_error ("the simulated unit did not connect");

    // A Catch brings the preset and its name in.
    processor->link.requestCatch();

    if (! waitUntil ([&] { return processor->link.presetName.toString() == presetName; }))
        throw std::runtime_error ("the simulated unit's name did not arrive");

    return processor;
}

juce::Image snapshot (State state, int scale)
{
    std::shared_ptr<SimulatedUnit> unit;
    const auto processor = makeProcessor (state, unit);
    WrappedRasterAudioProcessorEditor editor (*processor);
    editor.setSize (606 * scale, 271 * scale);

    auto& panel = editor.wrappedEditor;
    panel.timerCallback();

    if (state == State::pressed)
    {
        panel.catchButton.setState (juce::Button::buttonDown);
        panel.releaseButton.setState (juce::Button::buttonDown);

        for (auto& lamp : panel.statusLamps)
            lamp.setToggleState (true, juce::dontSendNotification);

        panel.bannerButton.setToggleState (true, juce::dontSendNotification);
    }

    return editor.createComponentSnapshot (editor.getLocalBounds());
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The editor keeps its scale in the user's settings: keep that untouched.
    const auto home = juce::File::createTempFile ("art-preview-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    try
    {
        const std::pair<State, const char*> states[] { { State::noUnit, "panel-no-unit" },
                                                       { State::connected, "panel-connected" },
                                                       { State::pressed, "panel-pressed" } };

        for (const auto& [state, stem] : states)
        {
            for (int scale : { 1, 2 })
            {
                const auto file = folder.getChildFile (juce::String (stem) + "-" + juce::String (scale) + "x.png");

                if (! writePng (snapshot (state, scale), file))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    return 1;
                }

                std::cout << file.getFullPathName() << "\n";
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        home.deleteRecursively();
        return 1;
    }

    home.deleteRecursively();
    return 0;
}
