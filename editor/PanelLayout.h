#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits on the panel, in panel units (the panel is drawn at
    606 x 271 and the wrapper scales it as a whole).

    The one place these numbers are written: the panel, the art preview tool, the
    art generator (resources/art/panel_layout.py parses this file) and the tests
    all read them from here. Keep each rectangle on one line in the form
    `constexpr Bounds name { x, y, w, h };` so the generator can find it.
*/
namespace PanelLayout
{
struct Bounds
{
    int x, y, w, h;

    juce::Rectangle<int> toRectangle() const { return { x, y, w, h }; }
};

constexpr int width = 606;
constexpr int height = 271;

constexpr Bounds releaseButton { 475, 64, 72, 72 };
constexpr Bounds nameLabel { 160, 54, 259, 72 };
constexpr Bounds catchButton { 59, 64, 72, 72 };
constexpr Bounds lampCentre { 279, 157, 50, 50 };
constexpr Bounds lampLeft { 182, 157, 50, 50 };
constexpr Bounds lampRight { 376, 157, 50, 50 };
constexpr Bounds progressBar { 239, 103, 134, 6 };
// Centred under the Release switch (same centre x), its legend engraved below it.
constexpr Bounds releaseOnLoadButton { 488, 183, 46, 46 };

// Only the position is fixed: the size is the maker banner's pixel size times
// bannerScale (142 x 28 for our 403 x 80 banner), so the button matches the art.
constexpr Bounds bannerButton { 232, 45, 142, 28 };
constexpr float bannerScale = 0.35275736f;

// The label centres its text vertically between these insets: clear of the
// title plate that overlaps its top strip (down to y 73) and of the progress
// bars' trough near its lower edge (from y 101).
constexpr int nameTextTop = 20;
constexpr int nameTextBottom = 24;
} // namespace PanelLayout
