#pragma once

#include <chrono>
#include <functional>
#include <thread>

/** Polls a condition every millisecond until it holds or the deadline passes; returns
    whether it held. Needs nothing but the standard library, so every test program
    (those with a copy of the framework of their own among them) can use it. */
inline bool waitUntil (const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds (10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}
