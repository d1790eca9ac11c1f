/*
 * Reports what the framework's X connection holds unhandled: the events Xlib has already queued,
 * and whether more bytes wait unread on the display socket.
 */
#include "XlibQueue.h"

#if ! defined(_WIN32)

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <poll.h>

namespace XlibQueue
{
Backlog backlog()
{
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock lock;
    pollfd socket { x11->xConnectionNumber (display), POLLIN, 0 };
    // QueuedAlready counts without reading from the server, and a zero timeout makes poll return
    // at once, so neither check blocks.
    return { x11->xEventsQueued (display, QueuedAlready), poll (&socket, 1, 0) > 0 };
}
} // namespace XlibQueue

#endif
