#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands our windows' pending repaints to the system when its vertical blank stops
    coming.

    JUCE 7.0.5 holds every repaint a window asks for until a vertical blank of the
    window's display, and only then gives it to the system. On Windows the blank
    comes from IDXGIOutput::WaitForVBlank on a thread of the framework's; where that
    call always fails (Wine 8, where it is a stub) or no output matches the window's
    monitor, the repaints are never given: a window shows what it drew when it was
    shown or uncovered, and nothing after. The panel would keep its first picture
    (lit lamps, an empty display) while it knows that no unit is there.

    A pump listens for the blanks of its component's window. Once none has come for
    stallMs, it carries out the pending repaints of every opaque window of this module
    (the panel's, its menus', the Standalone app's dialogs) every intervalMs, as a
    blank would, until blanks come again. Where they come, it does nothing.

    Message thread only: it is created, called back and destroyed there.
*/
class RepaintPump final : private juce::Timer
{
public:
    explicit RepaintPump (juce::Component& componentToWatch);
    ~RepaintPump() override;

    /** True while no blank has come for stallMs, so that the pump does the blanks' work. */
    bool isCarryingRepaints() const noexcept;

    static constexpr int intervalMs = 30;
    static constexpr juce::uint32 stallMs = 250; // several blanks even at 24 Hz

private:
    void timerCallback() override;

    juce::uint32 lastBlankMs;
    juce::VBlankAttachment blanks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintPump)
};
