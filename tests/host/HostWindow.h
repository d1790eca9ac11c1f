#pragma once

// A loaded plug-in's editor in a real window on the test command's virtual display,
// clicked as a person clicks (by another program, xdotool, under X; through the Win32
// API on Windows): for test programs that host the built bundles with their own copy
// of the framework.

#include "editor/PanelLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_WINDOWS
#include "support/WindowsDesktop.h"
#endif

#include <chrono>
#include <functional>

namespace HostWindowSupport
{
/** A bare Xvfb has no window manager, and the framework's X11 windows expect the
    manager's atoms to exist when it opens the display (at start-up), so a test program
    makes them first; the server keeps them. */
inline void createWindowManagerAtoms()
{
#if ! JUCE_WINDOWS
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    for (const auto* atom :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
    {
        juce::ChildProcess xprop;

        if (xprop.start (juce::StringArray { "xprop", "-root", "-f", "_SNAPWELL_WM_ATOM", "32a", "-set",
                                             "_SNAPWELL_WM_ATOM", atom }))
            xprop.waitForProcessToFinish (10000);
    }
#endif
}

/** Whether windows can be shown: a Windows program always has the desktop. */
inline bool haveDisplay()
{
#if JUCE_WINDOWS
    return true;
#else
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#endif
}

/** Runs another program to its end while this process serves its windows (and the
    plug-in's, which share its run loop); returns whether it succeeded. */
inline bool runWhilePumping (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    while (process.isRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return process.getExitCode() == 0;
}

inline bool pumpUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeout.count();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** The host's window for a plug-in's editor. */
class HostWindow
{
public:
    explicit HostWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);

        // Mapped, the plug-in's view embedded and painted.
        pumpUntil ([] { return false; }, std::chrono::milliseconds (1500));
    }

    juce::AudioProcessorEditor* get() const { return editor.get(); }

    /** A left click in the middle of a control of the panel (panel units). Under X the
        pointer then moves a pixel and back: JUCE 7.0.5 on X11 can leave a click in Xlib's
        queue until more X traffic comes. */
    bool click (PanelLayout::Bounds control) const
    {
        const auto scale = (float) editor->getWidth() / (float) PanelLayout::width;
        const auto p = (control.toRectangle().getCentre().toFloat() * scale).toInt();
#if JUCE_WINDOWS
        const auto onScreen =
            juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->localPointToGlobal (p));

        if (! WindowsDesktop::leftClickAt (onScreen))
            return false;

        // The press and release wait in this thread's input queue until it pumps.
        pumpUntil ([] { return false; }, std::chrono::milliseconds (50));
        return true;
#else
        return runWhilePumping ({ "xdotool", "mousemove", "--window", windowId(), juce::String (p.x),
                                  juce::String (p.y), "click", "1", "mousemove_relative", "--", "1", "0",
                                  "mousemove_relative", "--", "-1", "0" });
#endif
    }

    void screenshot (const juce::File& folder, const juce::String& name) const
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
#if JUCE_WINDOWS
        // Under Wine 8 this shows the window's size and its first picture only: the framework
        // paints again at a vertical blank, which Wine's DXGI never reports.
        const auto image = WindowsDesktop::capture (
            juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds()));

        if (! image.isValid())
            return;

        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
#else
        runWhilePumping ({ "/usr/bin/import", "-silent", "-window", windowId(), "png:" + file.getFullPathName() });
#endif
    }

private:
    juce::String windowId() const
    {
        return juce::String ((juce::uint64) (juce::pointer_sized_uint) editor->getWindowHandle());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace HostWindowSupport
