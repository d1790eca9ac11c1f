/*
 * announce stores the name under a spin lock and triggers an async update; the update copies the
 * latest name and runs the action on the message thread, so several announcements before it
 * collapse into one.
 */
#include "plugin/PresetAnnouncer.h"

PresetAnnouncer::PresetAnnouncer (std::function<void (const juce::String&)> actionOnMessageThread)
    : action (std::move (actionOnMessageThread))
{
}

PresetAnnouncer::~PresetAnnouncer()
{
    cancelPendingUpdate();
}

void PresetAnnouncer::announce (const juce::String& name)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        pendingName = name;
    }

    triggerAsyncUpdate();
}

void PresetAnnouncer::handleAsyncUpdate()
{
    juce::String name;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        name = pendingName;
    }

    action (name);
}
