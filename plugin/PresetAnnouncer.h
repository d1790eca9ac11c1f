#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Hands a newly caught preset's name from the thread that caught it to the
    message thread, where the clipboard and the host's listeners may be used.

    announce() may be called on any thread; the action runs later on the message
    thread with the latest name announced, and never after this object is gone.
*/
class PresetAnnouncer : private juce::AsyncUpdater
{
public:
    explicit PresetAnnouncer (std::function<void (const juce::String&)> actionOnMessageThread);
    ~PresetAnnouncer() override;

    void announce (const juce::String& name);

private:
    void handleAsyncUpdate() override;

    const std::function<void (const juce::String&)> action;
    juce::SpinLock lock;
    juce::String pendingName; // guarded by lock
};
