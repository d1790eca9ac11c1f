/*
 * Each function decodes one PNG that is embedded in the binary. It goes through juce::ImageCache,
 * which keeps decoded images keyed by their data, so repeated calls from paint or resized need not
 * decode again. A PNG that fails to decode gives an invalid Image, which callers must expect.
 */
#include "editor/PanelArt.h"

#include <BinaryData.h>

namespace PanelArt
{
juce::Image panelBackground()
{
    return juce::ImageCache::getFromMemory (BinaryData::panelBackground_png, BinaryData::panelBackground_pngSize);
}

juce::Image switchLeverDown()
{
    return juce::ImageCache::getFromMemory (BinaryData::switchLeverDown_png, BinaryData::switchLeverDown_pngSize);
}

juce::Image switchLeverUp()
{
    return juce::ImageCache::getFromMemory (BinaryData::switchLeverUp_png, BinaryData::switchLeverUp_pngSize);
}

juce::Image lampLit()
{
    return juce::ImageCache::getFromMemory (BinaryData::lampLit_png, BinaryData::lampLit_pngSize);
}

juce::Image lampDark()
{
    return juce::ImageCache::getFromMemory (BinaryData::lampDark_png, BinaryData::lampDark_pngSize);
}

juce::Image bannerBlank()
{
    return juce::ImageCache::getFromMemory (BinaryData::bannerBlank_png, BinaryData::bannerBlank_pngSize);
}

juce::Image makerBanner()
{
    return juce::ImageCache::getFromMemory (BinaryData::makerBanner_png, BinaryData::makerBanner_pngSize);
}
} // namespace PanelArt
