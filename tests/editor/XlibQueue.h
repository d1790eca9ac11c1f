#pragma once

// Kept apart from WindowTestSupport.cpp: Xlib's headers define macros (None, Bool,
// Status) that break GoogleTest's, so only this file includes them.
namespace XlibQueue
{
/** What the framework's display connection holds that its message loop has not
    taken yet. */
struct Backlog
{
    int queuedInXlib = 0;        // read off the socket already, waiting in Xlib's queue
    bool socketReadable = false; // still on the socket: the loop will be woken for it
};

Backlog backlog();
} // namespace XlibQueue
