#include "WindowTestSupport.h"
#include "XlibQueue.h"
#include "support/WindowsDesktop.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace WindowTestSupport
{
namespace
{
juce::Image loadPhotograph (const juce::File& png)
{
    auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_TRUE (image.isValid()) << png.getFullPathName();
    return image;
}
} // namespace

#if JUCE_WINDOWS

namespace
{
HWND handleOf (const juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (HWND) peer->getNativeHandle() : nullptr;
}

POINT toScreen (HWND handle, juce::Point<int> p)
{
    POINT point { p.x, p.y };
    ClientToScreen (handle, &point);
    return point;
}

// The pointer moves as a mouse moves it: the system sends the window its move.
void movePointerTo (POINT point)
{
    if (! SetCursorPos (point.x, point.y))
        ADD_FAILURE() << "SetCursorPos failed: " << GetLastError();

    EditorTestSupport::pumpFor (30);
}

// A button goes through the system's input stream, as a mouse's does.
void pressOrRelease (DWORD flag)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;

    if (SendInput (1, &input, sizeof (INPUT)) != 1)
        ADD_FAILURE() << "SendInput failed: " << GetLastError();
}
} // namespace

void createWindowManagerAtoms() {}

void clickInWindow (const juce::Component& window, juce::Point<int> p, int holdMs)
{
    const auto handle = handleOf (window);
    ASSERT_NE (handle, nullptr) << "the window is not on the desktop";

    // A finger holds the button down for a moment even in a quick click.
    constexpr int quickClickMs = 50;

    movePointerTo (toScreen (handle, p));
    pressOrRelease (MOUSEEVENTF_LEFTDOWN);
    EditorTestSupport::pumpFor (juce::jmax (holdMs, quickClickMs));
    pressOrRelease (MOUSEEVENTF_LEFTUP);
}

void dragInWindow (const juce::Component& window, juce::Point<int> from, juce::Point<int> to)
{
    const auto handle = handleOf (window);
    ASSERT_NE (handle, nullptr) << "the window is not on the desktop";

    // Screen points are fixed before the drag starts: the window grows under the pointer.
    const auto start = toScreen (handle, from), halfway = toScreen (handle, from + (to - from) / 2),
               end = toScreen (handle, to);

    movePointerTo (start);
    pressOrRelease (MOUSEEVENTF_LEFTDOWN);
    EditorTestSupport::pumpFor (200);
    movePointerTo (halfway);
    EditorTestSupport::pumpFor (200);
    movePointerTo (end);
    EditorTestSupport::pumpFor (200);
    pressOrRelease (MOUSEEVENTF_LEFTUP);
}

juce::Image photographWindow (const juce::Component& window, const juce::File& png)
{
    const auto handle = handleOf (window);

    if (handle == nullptr)
    {
        ADD_FAILURE() << "the window is not on the desktop";
        return {};
    }

    // The window's client area as it is on the screen, copied from the screen itself
    // (what is drawn there, not what the window would draw).
    RECT client {};
    GetClientRect (handle, &client);
    const auto origin = toScreen (handle, {});
    const int width = client.right - client.left, height = client.bottom - client.top;

    if (width <= 0 || height <= 0)
    {
        ADD_FAILURE() << "the window has no area on the screen";
        return {};
    }

    const auto shot = WindowsDesktop::capture ({ origin.x, origin.y, width, height });

    if (! shot.isValid())
    {
        ADD_FAILURE() << "the screen could not be read: " << GetLastError();
        return {};
    }

    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        juce::PNGImageFormat pngFormat;

        if (! out.openedOk() || ! pngFormat.writeImageToStream (shot, out))
        {
            ADD_FAILURE() << "could not write " << png.getFullPathName();
            return {};
        }
    }

    return loadPhotograph (png);
}

juce::String pasteFromClipboard (const juce::Component&)
{
    // Windows keeps the clipboard itself: reading it through the system's own call is
    // what any other program does.
    return juce::SystemClipboard::getTextFromClipboard();
}

#else

namespace
{
juce::String windowIdOf (const juce::Component& window)
{
    auto* peer = window.getPeer();
    EXPECT_NE (peer, nullptr) << "the window is not on the desktop";
    return peer != nullptr ? juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle())
                           : juce::String();
}
} // namespace

void createWindowManagerAtoms()
{
    for (const auto* atom :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
        run ({ "xprop", "-root", "-f", "_SNAPWELL_WM_ATOM", "32a", "-set", "_SNAPWELL_WM_ATOM", atom });
}

namespace
{
void xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    run (command);
}

// JUCE 7.0.5 takes X events only when the display's socket wakes its message loop.
// An X call that waits for the server meanwhile (after each paint the framework asks
// whether its shared-memory image has been drawn) moves whatever came with the answer
// into Xlib's queue, and there it waits until more X traffic comes: a release or the
// last move of a drag can wait for ever, and the next press finds the button still
// down. The slower the paint (ThreadSanitizer), the likelier. Until the window has
// taken everything, a property of our own is set on it: the server tells the window,
// which wakes the loop. A pointer nudge would do too, but in a drag it resizes the
// window, whose paints then read the nudge into the queue in turn.
void letTheWindowTakeItsEvents (const juce::String& id)
{
    constexpr int attempts = 40;

    for (int i = 0; i < attempts; ++i)
    {
        EditorTestSupport::pumpFor (50);
        const auto waiting = XlibQueue::backlog();

        if (waiting.queuedInXlib == 0 && ! waiting.socketReadable)
            return;

        if (! waiting.socketReadable)
            run ({ "xprop", "-id", id, "-f", "_SNAPWELL_WAKE", "32c", "-set", "_SNAPWELL_WAKE", juce::String (i) });
    }

    ADD_FAILURE() << "the window left " << XlibQueue::backlog().queuedInXlib << " X events untaken";
}

// Each step of a gesture is taken by the window before the next: what the test holds
// or drags across is then what the window saw, not a burst handled at the end.
void step (const juce::String& id, const juce::StringArray& arguments)
{
    xdotool (arguments);
    letTheWindowTakeItsEvents (id);
}

void moveTo (const juce::String& id, juce::Point<int> p)
{
    step (id, { "mousemove", "--window", id, juce::String (p.x), juce::String (p.y) });
}
} // namespace

void clickInWindow (const juce::Component& window, juce::Point<int> p, int holdMs)
{
    // A finger holds the button down for a moment even in a quick click.
    constexpr int quickClickMs = 50;

    const auto id = windowIdOf (window);

    moveTo (id, p);
    step (id, { "mousedown", "1" });
    EditorTestSupport::pumpFor (juce::jmax (holdMs, quickClickMs));
    step (id, { "mouseup", "1" });
}

void dragInWindow (const juce::Component& window, juce::Point<int> from, juce::Point<int> to)
{
    const auto id = windowIdOf (window);

    moveTo (id, from);
    step (id, { "mousedown", "1" });
    EditorTestSupport::pumpFor (200);
    moveTo (id, from + (to - from) / 2);
    EditorTestSupport::pumpFor (200);
    moveTo (id, to);
    EditorTestSupport::pumpFor (200);
    step (id, { "mouseup", "1" });
}

juce::Image photographWindow (const juce::Component& window, const juce::File& png)
{
    png.deleteFile();
    // /usr/bin's import: ImageMagick's own, not any stand-in earlier on the PATH.
    run ({ "/usr/bin/import", "-silent", "-window", windowIdOf (window), "png:" + png.getFullPathName() });
    return loadPhotograph (png);
}

void movePointerInWindow (const juce::Component& window, juce::Point<int> p)
{
    run ({ "xdotool", "mousemove", "--window", windowIdOf (window), juce::String (p.x), juce::String (p.y) });
}

// The framework answers a paste request when the display's socket wakes the message
// loop; a request that Xlib has already queued while reading some other reply waits
// for the next event to arrive. Pointer moves over a bare corner of the window bring one.
juce::String pasteFromClipboard (const juce::Component& window)
{
    juce::ChildProcess xclip;

    if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }))
    {
        ADD_FAILURE() << "could not start xclip";
        return {};
    }

    int nudges = 0;
    const auto finished = EditorTestSupport::pumpUntil (
        [&]
        {
            if (! xclip.isRunning())
                return true;

            const auto corner = 2 + (nudges++ % 2);
            movePointerInWindow (window, { corner, corner });
            EditorTestSupport::pumpFor (100);
            return ! xclip.isRunning();
        },
        20000);

    if (! finished)
    {
        xclip.kill();
        ADD_FAILURE() << "xclip did not finish";
        return {};
    }

    const auto output = xclip.readAllProcessOutput();
    EXPECT_EQ (xclip.getExitCode(), 0u) << output;
    return output;
}

#endif
} // namespace WindowTestSupport
