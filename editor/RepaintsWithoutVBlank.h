#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps this plug-in's windows painting where the display never reports a vertical
    blank.

    JUCE 7.0.5 on Windows collects a window's repaints and hands them to the system
    only at the display's next vertical blank, which a thread learns from DXGI's
    WaitForVBlank. Where that call never succeeds (Wine's DXGI, which does not
    implement it, or an output that is not attached to the desktop) no blank comes,
    and every window keeps the first picture the system asked it for: the panel
    looks frozen though it works. While the editor's window has had no blank for a
    while, this hands the pending repaints of every window of this copy of JUCE to
    the system itself, once a frame; where blanks come, it does nothing.

    Lives on the message thread, as do the blank callbacks it watches. Active on
    Windows only: the other systems do not wait for blanks to repaint. */
class RepaintsWithoutVBlank final : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    explicit RepaintsWithoutVBlank (juce::Component& topLevelEditor);
    ~RepaintsWithoutVBlank() override;

    static constexpr int tickMs = 16;              // about one frame of a 60 Hz display
    static constexpr int blanksStaleAfterMs = 100; // several frames of the slowest displays

private:
    void timerCallback() override;
    void onVBlank() override;
    void listenTo (juce::ComponentPeer* peer);

    juce::Component& editor;
    juce::ComponentPeer* listenedTo = nullptr; // the editor's window, whose blanks are watched
    juce::uint32 lastBlankMs = 0;              // when it last had one (or began to be watched)

    JUCE_DECLARE_NON_COPYABLE (RepaintsWithoutVBlank)
};
