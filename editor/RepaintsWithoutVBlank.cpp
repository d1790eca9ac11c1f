#include "editor/RepaintsWithoutVBlank.h"

#include <vector>

RepaintsWithoutVBlank::RepaintsWithoutVBlank (juce::Component& topLevelEditor) : editor (topLevelEditor)
{
#if JUCE_WINDOWS
    startTimer (tickMs);
#endif
}

RepaintsWithoutVBlank::~RepaintsWithoutVBlank()
{
    stopTimer();
    listenTo (nullptr);
}

void RepaintsWithoutVBlank::onVBlank()
{
    lastBlankMs = juce::Time::getMillisecondCounter();
}

void RepaintsWithoutVBlank::listenTo (juce::ComponentPeer* peer)
{
    if (peer == listenedTo)
        return;

    // A window that has gone took its listener list with it.
    if (listenedTo != nullptr && juce::ComponentPeer::isValidPeer (listenedTo))
        listenedTo->removeVBlankListener (this);

    listenedTo = peer;
    lastBlankMs = juce::Time::getMillisecondCounter();

    if (listenedTo != nullptr)
        listenedTo->addVBlankListener (this);
}

void RepaintsWithoutVBlank::timerCallback()
{
    auto* peer = editor.getPeer();

    if (peer != listenedTo)
    {
        listenTo (peer);
        return; // its blanks are watched from now on
    }

    if (peer == nullptr || juce::Time::getMillisecondCounter() - lastBlankMs < (juce::uint32) blanksStaleAfterMs)
        return;

    // No blank for several frames: the display does not report them, for the editor's
    // window and for the menus and tooltips this copy of JUCE opens alike. Painting
    // can run other messages, which may close windows: each is looked up again.
    std::vector<juce::ComponentPeer*> peers;

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        peers.push_back (juce::ComponentPeer::getPeer (i));

    for (auto* p : peers)
        if (juce::ComponentPeer::isValidPeer (p))
            p->performAnyPendingRepaintsNow();
}
