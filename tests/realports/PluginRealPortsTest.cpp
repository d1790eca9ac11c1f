// The built VST3, loaded as a host loads it, with no seam: its own copy of the
// framework opens the virtual unit's ports through the preloaded sequencer, and
// the unit's protocol answers on the other side. Release is driven through the
// plug-in's state (release on load) and, like Catch, by clicks on its panel in a
// real window that another program (xdotool) makes.

#include "RealPortsSupport.h"
#include "host/HostWindow.h"

#include "editor/PanelLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using namespace HostWindowSupport;
using Model = UnitProtocol::Model;

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::VST3PluginFormat& format, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, SNAPWELL_VST3_BUNDLE);

    if (types.size() != 1)
    {
        error = "the bundle gave " + juce::String (types.size()) + " descriptions";
        return nullptr;
    }

    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// The plug-in's saved state as a project holds it, with release on load switched on (or
// off), wrapped as the framework's VST3 host keeps a component's state.
juce::MemoryBlock stateToReleaseOnLoad (const std::vector<juce::MidiMessage>& messages, const juce::String& name,
                                        bool armed = true)
{
    juce::XmlElement root ("Parameters");
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "MODE");
    param->setAttribute ("value", "1.0");

    for (size_t k = 0; k < messages.size(); ++k)
    {
        juce::Array<juce::var> bytes;

        for (auto b : bytesOf (messages[k]))
            bytes.add ((int) b);

        root.createNewChildElement ("PresetMsg" + juce::String ((int) k))
            ->setAttribute ("theProperty", juce::JSON::toString (bytes, true));

        if (k == 0)
            root.createNewChildElement ("PresetName")->setAttribute ("theProperty", name);
    }

    if (armed)
        root.createNewChildElement ("ReleaseOnLoad")->setAttribute ("theProperty", 1);

    juce::MemoryBlock pluginBlock;
    juce::AudioProcessor::copyXmlToBinary (root, pluginBlock);

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    return block;
}

struct PluginCase
{
    const char* label;
    Model model;
    VirtualUnit::PortNaming naming;
};

void PrintTo (const PluginCase& c, std::ostream* os)
{
    *os << c.label;
}

/** A virtual unit of the case's model and port naming, holding the given preset. */
VirtualUnit::Options unitOptions (const PluginCase& c, int presetNumber, const juce::String& presetName)
{
    VirtualUnit::Options options;
    options.model = c.model;
    options.naming = c.naming;
    options.presetNumber = presetNumber;
    options.presetName = presetName;
    return options;
}

class Vst3OnRealPorts : public testing::TestWithParam<PluginCase>
{
};

TEST_P (Vst3OnRealPorts, FindsTheUnitAsksItsNameAndReleasesARestoredPresetIntoIt)
{
    const auto param = GetParam();

    VirtualUnit unit (unitOptions (param, 42, "On The Unit"));
    ASSERT_TRUE (unit.isPlugged());

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadVst3 (format, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The search starts with playback; the unit hears the start-up name query with its own model byte.
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitUntil ([&] { return unit.getHeard().size() >= 1; })) << "the plug-in never asked the unit";
    const auto modelByte = UnitProtocol::modelByteOf (param.model);
    UnitProtocol::Bytes query { 0xF0, 0x00, 0x01, 0x74, modelByte, 0x0D, 0x7F, 0x7F }; // 7F 7F: the current preset
    query.push_back (UnitProtocol::checksumOf (query));
    query.push_back (0xF7);
    EXPECT_EQ (bytesOf (unit.getHeard()[0]), query);

    // A project restored with release on load sends its preset to the unit, each message acknowledged.
    const auto project = UnitProtocol::makePreset (param.model, 5, "From The Project");
    const auto state = stateToReleaseOnLoad (project, "From The Project");
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (waitUntil (
        [&] { return unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }) == "From The Project"; },
        30s))
        << "the unit never received the whole preset";
    ASSERT_TRUE (unit.waitUntilIdle());
    expectSameMessages (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }), project);
    EXPECT_EQ ((int) unit.getHeard().size(), 1 + UnitProtocol::messagesPerPreset (param.model));
    EXPECT_EQ (unit.getSentCount(), (int) unit.getHeard().size()) << "a name reply and one acknowledgement per message";

    plugin->releaseResources();
    plugin.reset();
}

//==============================================================================
int presetMessagesIn (const std::vector<juce::MidiMessage>& messages)
{
    int count = 0;

    for (const auto& m : messages)
    {
        const auto bytes = bytesOf (m);
        count += bytes.size() > 5 && bytes[5] >= 0x77 && bytes[5] <= 0x79 ? 1 : 0;
    }

    return count;
}

TEST (Vst3ReleaseOnLoad, TwoInstancesOpenAProjectAndAUnitSwitchedOnLateGetsTheArmedPresetOnce)
{
    // Two Snapwells of one project in one host process, restored as the project opens:
    // one armed, one not. No panel is open, and the unit is switched on only once the
    // project has opened.
    juce::VST3PluginFormat format;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

    for (int i = 0; i < 2; ++i)
    {
        juce::String error;
        plugins.push_back (loadVst3 (format, error));
        ASSERT_NE (plugins.back(), nullptr) << error;
    }

    const auto armed = UnitProtocol::makePreset (Model::axeFxIII, 7, "Armed Track");
    const auto other = UnitProtocol::makePreset (Model::axeFxIII, 8, "Other Track");
    const auto armedState = stateToReleaseOnLoad (armed, "Armed Track");
    const auto otherState = stateToReleaseOnLoad (other, "Other Track", false);
    plugins[0]->setStateInformation (otherState.getData(), (int) otherState.getSize());
    plugins[1]->setStateInformation (armedState.getData(), (int) armedState.getSize());

    for (auto& plugin : plugins)
        plugin->prepareToPlay (48000.0, 512);

    // The project has opened (a quiet time of 10 s) before the unit comes.
    std::this_thread::sleep_for (12s);

    VirtualUnit::Options options;
    options.presetName = "On The Unit";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    ASSERT_TRUE (waitUntil (
        [&] { return unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }) == "Armed Track"; }, 30s))
        << "the armed preset never reached the unit switched on late";
    ASSERT_TRUE (unit.waitUntilIdle());
    expectSameMessages (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }), armed);

    // Once: nothing more comes while the instances stay.
    std::this_thread::sleep_for (3s);
    EXPECT_EQ (presetMessagesIn (unit.getHeard()), 18);

    for (auto& plugin : plugins)
        plugin->releaseResources();

    plugins.clear();
}

//==============================================================================
/** The preset a plug-in's saved state holds, read back as a project would keep it. */
struct SavedPreset
{
    juce::String name;
    std::vector<juce::MidiMessage> messages;
};

SavedPreset savedPresetOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    SavedPreset saved;

    const auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto* component = hostState != nullptr ? hostState->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return saved;

    juce::MemoryBlock pluginBlock;
    pluginBlock.fromBase64Encoding (component->getAllSubText());
    const auto root = juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());

    if (root == nullptr)
        return saved;

    if (const auto* name = root->getChildByName ("PresetName"))
        saved.name = name->getStringAttribute ("theProperty");

    for (int k = 0;; ++k)
    {
        const auto* child = root->getChildByName ("PresetMsg" + juce::String (k));

        if (child == nullptr)
            break;

        UnitProtocol::Bytes bytes;

        const auto parsed = juce::JSON::parse (child->getStringAttribute ("theProperty"));

        if (const auto* values = parsed.getArray())
            for (const auto& v : *values)
                bytes.push_back ((juce::uint8) (int) v);

        saved.messages.push_back (UnitProtocol::messageOf (bytes));
    }

    return saved;
}

/** Counts the changes of the plug-in's own state that reach the host: those that make it
    mark the project as modified. */
struct StateChangeListener final : juce::AudioProcessorListener
{
    int stateChanges = 0, programChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
        programChanges += details.programChanged ? 1 : 0;
    }
};

TEST_P (Vst3OnRealPorts, CatchesAndReleasesFromClicksOnItsPanel)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "DISPLAY is not set: the panel needs an X server (the test command runs under xvfb-run)";

    const auto param = GetParam();

    VirtualUnit unit (unitOptions (param, 12, "Caught Live"));
    ASSERT_TRUE (unit.isPlugged());
    const auto onTheUnit = unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); });

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadVst3 (format, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpUntil ([&] { return unit.getHeard().size() >= 1; }, 10s)) << "the plug-in never asked the unit";
    ASSERT_TRUE (unit.waitUntilIdle());
    StateChangeListener listener;
    plugin->addListener (&listener);

    {
        HostWindow window (*plugin);
        ASSERT_NE (window.get(), nullptr);

        // Catch: the unit's preset lands in the plug-in's saved state, dump and name.
        // On a loaded machine the first click can come before the embedded view takes input;
        // a person would click again, and so does the test, once.
        const auto caughtWithin = [&] (std::chrono::milliseconds timeout)
        { return pumpUntil ([&] { return savedPresetOf (*plugin).messages.size() == onTheUnit.size(); }, timeout); };
        ASSERT_TRUE (window.click (PanelLayout::catchButton));

        if (! caughtWithin (8s))
        {
            ASSERT_TRUE (window.click (PanelLayout::catchButton));
            ASSERT_TRUE (caughtWithin (20s)) << "clicks on Catch did not store the unit's preset";
        }

        const auto caught = savedPresetOf (*plugin);
        EXPECT_EQ (caught.name, "Caught Live");
        expectSameMessages (caught.messages, onTheUnit);

        // The host is told that the project changed, so that closing it asks to save.
        EXPECT_TRUE (pumpUntil ([&] { return listener.stateChanges > 0; }, 10s)) << "the host never heard of the Catch";
        pumpUntil ([] { return false; }, 600ms); // the panel's timer shows the name
        window.screenshot (juce::File (SNAPWELL_SCREENSHOT_DIR),
                           "vst3-real-ports-" + juce::String (param.label) + "-caught");

        // Release: the unit, now on another preset, takes the caught one back.
        unit.withProtocol (
            [] (UnitProtocol& p)
            {
                p.loadPreset (3, "Something Else");
                return 0;
            });
        const auto heardBefore = unit.getHeard().size();
        ASSERT_TRUE (window.click (PanelLayout::releaseButton));
        ASSERT_TRUE (pumpUntil (
            [&] { return unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetName(); }) == "Caught Live"; },
            30s))
            << "the click on Release did not give the unit its preset back";
        ASSERT_TRUE (unit.waitUntilIdle());
        expectSameMessages (unit.withProtocol ([] (UnitProtocol& p) { return p.getPresetMessages(); }), onTheUnit);
        EXPECT_EQ (unit.getHeard().size() - heardBefore, onTheUnit.size()) << "each stored message sent once";
        pumpUntil ([] { return false; }, 600ms);
        window.screenshot (juce::File (SNAPWELL_SCREENSHOT_DIR),
                           "vst3-real-ports-" + juce::String (param.label) + "-released");
    }

    plugin->removeListener (&listener);

    plugin->releaseResources();
    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (
    RealPorts, Vst3OnRealPorts,
    testing::Values (PluginCase { "AxeFxIII_Midi1", Model::axeFxIII, VirtualUnit::PortNaming::usbDevice },
                     PluginCase { "FM9_InAndOut", Model::fm9, VirtualUnit::PortNaming::inAndOut }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace

namespace
{
//==============================================================================
// A host that loads the module, makes and destroys instances and unloads it, again
// and again: the process's one connection goes with the last instance, its thread
// with it, even while that instance's Release is running.

int threadsNamedSnapwell()
{
    int count = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        count += task.getChildFile ("comm").loadFileAsString().startsWith ("Snapwell") ? 1 : 0;

    return count;
}

TEST (Vst3Module, LoadedUsedAndUnloadedTwentyTimesLeavesNoThreadBehind)
{
    VirtualUnit::Options options;
    options.presetName = "On The Unit";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());
    const auto project = UnitProtocol::makePreset (Model::axeFxIII, 6, "Released");
    const auto state = stateToReleaseOnLoad (project, "Released");

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        // A release on load goes once the project's opening has been quiet a while: a few rounds.
        const bool releasing = round % 5 == 4;

        {
            juce::VST3PluginFormat format;
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

            for (int i = 0; i < 3; ++i)
            {
                juce::String error;
                plugins.push_back (loadVst3 (format, error));
                ASSERT_NE (plugins.back(), nullptr) << error;
                plugins.back()->prepareToPlay (48000.0, 512);
            }

            EXPECT_TRUE (waitUntil ([] { return threadsNamedSnapwell() == 1; }, 2s)) << "three instances, one thread";

            if (releasing)
            {
                // The last instance to go is the one releasing, mid-way through its preset.
                const auto heardBefore = unit.getHeard().size();
                plugins.back()->setStateInformation (state.getData(), (int) state.getSize());
                ASSERT_TRUE (waitUntil ([&] { return unit.getHeard().size() >= heardBefore + 4; }, 20s));
                plugins.erase (plugins.begin());
                plugins.erase (plugins.begin());
            }

            plugins.clear();
        }

        EXPECT_EQ (threadsNamedSnapwell(), 0);

        // The host's module cache goes: the module is unloaded, as at a host's shutdown.
        juce::DeletedAtShutdown::deleteAll();
    }

    EXPECT_EQ (threadsNamedSnapwell(), 0);
}
} // namespace
