#include "editor/RepaintPump.h"

RepaintPump::RepaintPump (juce::Component& componentToWatch)
    : lastBlankMs (juce::Time::getMillisecondCounter()),
      blanks (&componentToWatch, [this] { lastBlankMs = juce::Time::getMillisecondCounter(); })
{
    startTimer (intervalMs);
}

RepaintPump::~RepaintPump()
{
    stopTimer();
}

bool RepaintPump::isCarryingRepaints() const noexcept
{
    return juce::Time::getMillisecondCounter() - lastBlankMs >= stallMs;
}

void RepaintPump::timerCallback()
{
    if (! isCarryingRepaints())
        return;

    // Painting can close a window (and so remove its peer): count afresh each time.
    // A window that is not opaque is painted whole at every call, pending or not; ours
    // all are (the panel's own window, the Standalone's window and dialogs, the VST3
    // wrapper's content, menus, tooltips).
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->getComponent().isOpaque())
            peer->performAnyPendingRepaintsNow();
}
