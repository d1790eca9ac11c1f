// The built VST3, loaded as a host loads it, with no seam: its own copy of the
// framework opens the virtual unit's ports through the preloaded sequencer, and
// the unit's protocol answers on the other side. Catch is started from the panel
// only, so here the plug-in's Release is the one driven through its state.

#include "RealPortsSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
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

// The plug-in's saved state as a project holds it, with release on load switched on,
// wrapped as the framework's VST3 host keeps a component's state.
juce::MemoryBlock stateToReleaseOnLoad (const std::vector<juce::MidiMessage>& messages, const juce::String& name)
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

class Vst3OnRealPorts : public testing::TestWithParam<PluginCase>
{
};

TEST_P (Vst3OnRealPorts, FindsTheUnitAsksItsNameAndReleasesARestoredPresetIntoIt)
{
    const auto param = GetParam();

    VirtualUnit::Options options;
    options.model = param.model;
    options.naming = param.naming;
    options.presetNumber = 42;
    options.presetName = "On The Unit";
    VirtualUnit unit (options);
    ASSERT_TRUE (unit.isPlugged());

    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = loadVst3 (format, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The search starts with playback; the unit hears the start-up name query with its own model byte.
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitFor ([&] { return unit.getHeard().size() >= 1; })) << "the plug-in never asked the unit";
    const auto modelByte = UnitProtocol::modelByteOf (param.model);
    UnitProtocol::Bytes query { 0xF0, 0x00, 0x01, 0x74, modelByte, 0x0D, 0x7F, 0x7F }; // 7F 7F: the current preset
    query.push_back (UnitProtocol::checksumOf (query));
    query.push_back (0xF7);
    EXPECT_EQ (bytesOf (unit.getHeard()[0]), query);

    // A project restored with release on load sends its preset to the unit, each message acknowledged.
    const auto project = UnitProtocol::makePreset (param.model, 5, "From The Project");
    const auto state = stateToReleaseOnLoad (project, "From The Project");
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (waitFor (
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

INSTANTIATE_TEST_SUITE_P (
    RealPorts, Vst3OnRealPorts,
    testing::Values (PluginCase { "AxeFxIII_Midi1", Model::axeFxIII, VirtualUnit::PortNaming::usbDevice },
                     PluginCase { "FM9_InAndOut", Model::fm9, VirtualUnit::PortNaming::inAndOut }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace
