#include "plugin/BasaltProcessor.h"

#include "plugin/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

BasaltProcessor::BasaltProcessor() : BasaltProcessor (UnitConnection::getSystemConnection()) {}

BasaltProcessor::BasaltProcessor (std::unique_ptr<MidiPorts> portsToUse)
    : BasaltProcessor (std::make_shared<UnitConnection> (std::move (portsToUse)))
{
}

BasaltProcessor::BasaltProcessor (std::shared_ptr<UnitConnection> connection)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, Parameters::stateType, Parameters::createLayout()), link (std::move (connection)),
      presetAnnouncer ([this] (const juce::String& name) { announcePreset (name); })
{
    // Called on the link's connection thread; the rest happens on the message thread.
    link.onPresetCommitted = [this] (const juce::String& name) { presetAnnouncer.announce (name); };

    // Nothing here touches a port: the unit is searched for on the first prepareToPlay.
}

BasaltProcessor::~BasaltProcessor()
{
    // No input callback, transfer or announcement may reach a half-destroyed processor.
    link.shutdown();
}

//==============================================================================
const juce::String BasaltProcessor::getName() const
{
    return "Snapwell";
}

void BasaltProcessor::prepareToPlay (double, int)
{
    // Returns at once: the search runs on the connection's thread, and only the first start does any work.
    link.start();
}

void BasaltProcessor::releaseResources() {}

void BasaltProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Audio thread: no lock, no allocation, no field of the device link. With the
    // accepted layouts the channel counts match, so the audio passes untouched.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

double BasaltProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool BasaltProcessor::acceptsMidi() const
{
    return false;
}
bool BasaltProcessor::producesMidi() const
{
    return false;
}
bool BasaltProcessor::isMidiEffect() const
{
    return false;
}

// createEditor is defined in editor/CreateEditor.cpp: includes run from the editor
// to the processor, never back.

bool BasaltProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
// One program, named after the caught preset.
int BasaltProcessor::getNumPrograms()
{
    return 1;
}
int BasaltProcessor::getCurrentProgram()
{
    return 0;
}
void BasaltProcessor::setCurrentProgram (int) {}
const juce::String BasaltProcessor::getProgramName (int)
{
    return link.presetName.toString();
}
void BasaltProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool BasaltProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
// Message thread: a Catch has just committed a new preset.
void BasaltProcessor::announcePreset (const juce::String& name)
{
    juce::SystemClipboard::copyTextToClipboard (name);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

bool BasaltProcessor::undoLastPresetChange()
{
    if (! link.undoLastChange())
        return false;

    updateHostDisplay (
        juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true).withNonParameterStateChanged (true));
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BasaltProcessor();
}
