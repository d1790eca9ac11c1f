#pragma once

#include "controls/RBSlider.h"
#include "editor/PanelReadout.h"
#include "editor/PresetFileActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BasaltProcessor;

/** The panel: the art, the Catch and Release switches, the name display, three
    status lamps, two progress bars sharing one slot, and the title plate, drawn
    above the display and showing the maker banner when clicked.

    Always laid out at 606 x 271 panel units (PanelLayout.h); the wrapper scales it
    with a transform. Everything here runs on the message thread. The fields are
    public because the wrapper, the timer's sequences and the tests work on them
    directly.
*/
class BasaltEditor : public juce::Component,
                     public juce::FileDragAndDropTarget,
                     private juce::Button::Listener,
                     private juce::Timer
{
public:
    explicit BasaltEditor (BasaltProcessor& processorToShow);
    ~BasaltEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Every 100 ms: passes a pending Catch or Release on to the device link (which
        carries it out on its own thread), then brings the name display, the bars and
        the lamps up to date. Changes a component only when what it shows differs, so
        an idle panel repaints nothing. */
    void timerCallback() override;

    /** A switch only raises its request; the next tick carries it out. The
        release-on-load switch sets the processor's flag at once (and tells the host). */
    void buttonClicked (juce::Button* button) override;

    /** A right-click opens the preset-file menu; a drag from the name display drags
        the stored preset out as a .syx file. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    /** A .syx file dropped on the panel is imported. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Shows a few words in the name display, in the warning's style, for a while. */
    void showNotice (const juce::String& text);

    static constexpr int timerIntervalMs = 100;

    /** What the display says while no unit answers. The link keeps looking by itself,
        so it says so and what the player can do; on Windows a MIDI port is open to one
        program at a time, and the unit's own editor, or a DAW with the unit's ports
        enabled in its MIDI settings, may be holding it. */
    static inline const juce::String noConnectionTextSharedPorts {
        "Looking for the Axe-Fx III / FM9:\nswitch it on and connect it by USB."
    };
    static inline const juce::String noConnectionTextExclusivePorts {
        "Looking for the unit: is it on, on USB?\nAxeEdit, FM9-Edit or a DAW may hold it."
    };
#if JUCE_WINDOWS
    static inline const juce::String& noConnectionText = noConnectionTextExclusivePorts;
#else
    static inline const juce::String& noConnectionText = noConnectionTextSharedPorts;
#endif

    //==============================================================================
    RBSlider catchProgressBar;
    RBSlider releaseProgressBar;

    bool catchAnimating = false;
    juce::int32 catchBarHold = 0;
    juce::int32 releaseBarHold = 0;

    // Declared centre, left, right: the order they are added, and so stacked, in.
    juce::ImageButton statusLamps[3];

    juce::ImageButton releaseButton;
    juce::Label nameLabel;
    juce::ImageButton catchButton;
    juce::ImageButton bannerButton;

    BasaltProcessor& processor;

    bool releasePending = false;
    bool catchPending = false;

    // Up: a restored project sends its preset to the unit once the unit is there.
    juce::ImageButton releaseOnLoadButton;

    // What went wrong with the latest transfer, shown in the name display for a while.
    juce::String notice;
    int noticeTicksLeft = 0;

    PresetFileActions fileActions { processor, [this] (const juce::String& text) { showNotice (text); } };

private:
    void runPendingRequests();
    void showReadout();
    void takeNewReports (const PanelReadout& readout);
    void showBars (const PanelReadout& readout);
    void showName (const juce::String& presetName, bool connected, const juce::String& lasting);
    static juce::String lastingNotice (const PanelReadout& readout);
    void showLamps (bool connected);

    // Reports already seen, so that each shows once and an old one never shows on opening.
    int catchReportsSeen = 0, releaseReportsSeen = 0;

    // Release on load's outcome is news when the panel opens, and whenever it changes (message thread).
    ReleaseOnLoad::Outcome releaseOnLoadSeen;

    bool draggingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasaltEditor)
};
