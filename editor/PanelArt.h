#pragma once

#include <juce_graphics/juce_graphics.h>

/** The panel's embedded images, fetched through the framework's image cache at
    each use: the first fetch decodes the PNG, later ones hand back the cached
    image, so the panel never holds the 5 MB background itself. An image that does
    not decode comes back invalid. */
namespace PanelArt
{
juce::Image panelBackground();
juce::Image switchLeverDown();
juce::Image switchLeverUp();
juce::Image lampLit();
juce::Image lampDark();
juce::Image bannerBlank();
juce::Image makerBanner();
} // namespace PanelArt
