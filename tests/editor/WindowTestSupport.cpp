#include "WindowTestSupport.h"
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

// The pointer then moves a pixel and back: JUCE 7.0.5 on X11 can leave a click in
// Xlib's queue when a timer's X call read it off the socket, and handles it only when
// more X traffic comes (a hand is never that still).
void clickInWindow (const juce::Component& window, juce::Point<int> p, int holdMs)
{
    juce::StringArray command { "xdotool",           "mousemove",        "--window",
                                windowIdOf (window), juce::String (p.x), juce::String (p.y) };

    if (holdMs > 0)
        command.addArray ({ "mousedown", "1", "sleep", juce::String (holdMs / 1000.0), "mouseup", "1" });
    else
        command.addArray ({ "click", "1" });

    command.addArray ({ "mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0" });
    run (command);
}

void dragInWindow (const juce::Component& window, juce::Point<int> from, juce::Point<int> to)
{
    const auto id = windowIdOf (window);
    const auto halfway = from + (to - from) / 2;
    run ({ "xdotool",
           "mousemove",
           "--window",
           id,
           juce::String (from.x),
           juce::String (from.y),
           "mousedown",
           "1",
           "sleep",
           "0.2",
           "mousemove",
           "--window",
           id,
           juce::String (halfway.x),
           juce::String (halfway.y),
           "sleep",
           "0.2",
           "mousemove",
           "--window",
           id,
           juce::String (to.x),
           juce::String (to.y),
           "sleep",
           "0.2",
           "mouseup",
           "1" });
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
