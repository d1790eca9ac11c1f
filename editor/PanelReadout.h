#pragma once

#include "device/DeviceLink.h"

class BasaltProcessor;

/** What the panel shows of the processor, read once per timer tick. Every read
    of processor state by the panel's display goes through here. */
struct PanelReadout
{
    bool connected = false;
    juce::String presetName;

    // The catch bar: messages stored, or caught so far while a Catch runs, of those
    // a preset of this model has.
    int storedMessages = 0, capturedMessages = 0, expectedMessages = 18;
    bool capturing = false;

    bool releasing = false;
    float releaseProgress = 0.0f;
    bool releaseOnLoad = false;
    bool keepsUnreadableState = false; // a restored block that could not be read is saved back as it came

    DeviceLink::CatchReport lastCatch;
    DeviceLink::ReleaseReport lastRelease;
    ReleaseOnLoad::Outcome releaseOnLoadOutcome;

    static PanelReadout read (const BasaltProcessor& processor);
};
