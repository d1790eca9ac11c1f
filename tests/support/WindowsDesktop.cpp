/*
 * Drives and reads the Windows desktop for the window tests through Win32 alone. leftClickAt moves
 * the cursor and then injects a press and a release. capture copies a screen area through a memory
 * DC into a DIB section, then converts it pixel by pixel into a JUCE RGB image. Off Windows the
 * file compiles to nothing.
 */
#include "support/WindowsDesktop.h"

#if JUCE_WINDOWS

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace WindowsDesktop
{
bool leftClickAt (juce::Point<int> screenPoint)
{
    // The injected button events carry no position, so they land wherever the cursor is; it must
    // be placed first.
    if (! SetCursorPos (screenPoint.x, screenPoint.y))
        return false;

    INPUT inputs[2] {};

    for (auto& input : inputs)
        input.type = INPUT_MOUSE;

    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Press and release go in one call so nothing else is queued between them; SendInput returns
    // how many events it inserted.
    return SendInput (2, inputs, sizeof (INPUT)) == 2;
}

juce::Image capture (juce::Rectangle<int> screenArea)
{
    // An empty area returns an invalid image without touching GDI.
    if (screenArea.isEmpty())
        return {};

    const auto width = screenArea.getWidth(), height = screenArea.getHeight();
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    // A top-down 32-bit DIB: its rows are laid out as the image's.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    juce::Image image;

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);

        if (BitBlt (memory, 0, 0, width, height, screen, screenArea.getX(), screenArea.getY(), SRCCOPY))
        {
            // This makes the blit finish before its pixels are read through bits.
            GdiFlush();
            image = juce::Image (juce::Image::RGB, width, height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
            {
                // 32-bit rows need no padding, so the stride is exactly width * 4 bytes.
                const auto* row = static_cast<const juce::uint8*> (bits) + (size_t) y * (size_t) width * 4;

                // Each pixel is B, G, R, unused.
                for (int x = 0; x < width; ++x)
                    pixels.setPixelColour (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
            }
        }

        // The DC's original bitmap is selected back before the DIB is deleted, since a bitmap
        // still selected into a DC cannot be deleted.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}
} // namespace WindowsDesktop
#endif
