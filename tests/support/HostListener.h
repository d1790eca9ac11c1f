#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** What a host hears from a processor it listens to: the changes of state and of
    program it is told of, and how many of those came off the message thread. */
struct HostListener final : juce::AudioProcessorListener
{
    std::atomic<int> stateChanges { 0 }, programChanges { 0 }, offMessageThread { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;

        stateChanges += details.nonParameterStateChanged ? 1 : 0;
        programChanges += details.programChanged ? 1 : 0;
    }
};
