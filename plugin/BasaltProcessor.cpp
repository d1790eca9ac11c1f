#include "plugin/BasaltProcessor.h"

#include "plugin/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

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
      presetAnnouncer ([this] (const juce::String&) { reportStateChanged (true); }),
      clipboardAnnouncer ([] (const juce::String& name) { juce::SystemClipboard::copyTextToClipboard (name); })
{
    // Called on the link's connection thread (a Catch) or the importer's; the clipboard
    // and the host are told on the message thread.
    link.onPresetCommitted = [this] (const juce::String& name, DeviceLink::PresetChange change)
    { presetCommitted (name, change); };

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
    // JUCE writes the LV2 bundle's preset list from a fresh instance at build time; a
    // caught preset whose name is all spaces is held with an empty name too.
    const auto name = link.presetName.toString();
    return name.isEmpty() ? placeholderProgramName : name;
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
// Any thread but the audio thread: a Catch or an import has just committed a new preset.
void BasaltProcessor::presetCommitted (const juce::String& name, DeviceLink::PresetChange change)
{
    {
        const juce::ScopedLock sl (keptStateLock);
        takeInCommits();
    }

    if (change == DeviceLink::PresetChange::caught)
        clipboardAnnouncer.announce (name);

    presetAnnouncer.announce (name);
}

// With keptStateLock held: the instance holds a preset of its own since each commit
// not yet taken in, so saves write it instead of a kept block, which an undo of that
// one change brings back. The undo takes them in too before it undoes anything, so
// whichever comes first after a commit, the commit's hand-over and an undo agree.
void BasaltProcessor::takeInCommits()
{
    const auto commits = link.getCommitCount();

    if (commits == commitsTakenIn)
        return;

    // Of several commits, only the latest can be undone, and it replaced a preset.
    const bool one = commits - commitsTakenIn == 1;
    commitsTakenIn = commits;

    const bool kept = hasKeptState.exchange (false);
    keptBeforeChange = kept && one;

    if (keptBeforeChange)
        keptStateBeforeChange.swapWith (keptState);
    else
        keptStateBeforeChange.reset();

    keptState.reset();
}

void BasaltProcessor::reportStateChanged (bool withNewPresetName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    updateHostDisplay (
        juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true).withProgramChanged (
            withNewPresetName));
}

bool BasaltProcessor::setReleaseOnLoad (bool shouldRelease)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool changed = false;

    {
        // Decided under the lock a restore keeps a block under, so no block comes
        // between the check and the flip.
        const juce::ScopedLock sl (keptStateLock);

        if (hasKeptState.load())
            return false;

        changed = releaseOnLoad.exchange (shouldRelease) != shouldRelease;
    }

    if (changed)
    {
        link.releaseOnLoadSwitched();
        reportStateChanged();
    }

    return true;
}

bool BasaltProcessor::undoLastPresetChange()
{
    {
        const juce::ScopedLock sl (keptStateLock);

        // A Catch that commits meanwhile is the latest change then: it is taken in and undone.
        for (;;)
        {
            takeInCommits();

            if (link.undoLastChange (commitsTakenIn))
                break;

            if (link.getCommitCount() == commitsTakenIn)
                return false;
        }

        if (std::exchange (keptBeforeChange, false))
        {
            keptState.swapWith (keptStateBeforeChange);
            hasKeptState = true;
        }

        keptStateBeforeChange.reset();
    }

    reportStateChanged (true);
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BasaltProcessor();
}
