#pragma once

#include <juce_core/juce_core.h>

class BasaltProcessor;

/** What the panel shows of the processor, read once per timer tick. Every read
    of processor state by the panel's display goes through here. */
struct PanelReadout
{
    bool connected = false;
    juce::String presetName;

    static PanelReadout read (const BasaltProcessor& processor);
};
