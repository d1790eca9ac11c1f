// The editor in a real top-level window on the test command's display, as a host
// shows it: screenshots read off the screen, clicks and drags made from outside the
// window, as a person makes them (see WindowTestSupport). The screenshots are kept
// in <build>/screenshots for a reader to look at.

#include "EditorTestSupport.h"
#include "WindowTestSupport.h"
#include "editor/PanelArt.h"
#include "editor/PanelLayout.h"
#include "editor/WrappedRasterAudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace
{
using namespace EditorTestSupport;
using namespace WindowTestSupport;

juce::File screenshotFolder()
{
    return juce::File (SNAPWELL_SCREENSHOT_DIR);
}

using Rgb = std::array<double, 3>;

Rgb averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    Rgb sum {};
    const auto clipped = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }

    const auto n = juce::jmax (1, clipped.getWidth() * clipped.getHeight());
    return { sum[0] / n, sum[1] / n, sum[2] / n };
}

double distance (const Rgb& a, const Rgb& b)
{
    return std::sqrt ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/** The centre of a lamp as drawn on screen, and as each lamp image has it. */
struct LampColours
{
    Rgb lit = averageColour (PanelArt::lampLit(), { 22, 22, 8, 8 });
    Rgb dark = averageColour (PanelArt::lampDark(), { 22, 22, 8, 8 });
};

/** The wrapper on the desktop in a window of its own, as a host shows it. */
struct OpenEditor
{
    explicit OpenEditor (BasaltProcessor& processor) : editor (processor)
    {
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpFor (500); // mapped, painted, and a few ticks
    }

    ~OpenEditor() { editor.removeFromDesktop(); }

    /** Screen pixels of the window, as the screen shows them. */
    juce::Image screenshot (const juce::String& name)
    {
        pumpFor (300); // anything repainted since has reached the screen
        screenshotFolder().createDirectory();
        return photographWindow (editor, screenshotFolder().getChildFile (name + ".png"))
            .convertedToFormat (juce::Image::ARGB);
    }

    /** Clicks at a point of the panel (panel units), the button held for as long as given. */
    void click (juce::Point<int> panelPoint, int holdMs = 0)
    {
        const auto p = (panelPoint.toFloat() * scale()).toInt();
        clickInWindow (editor, p, holdMs);
        pumpFor (200);
    }

    float scale() const { return (float) editor.getWidth() / (float) PanelLayout::width; }

    juce::Rectangle<int> onScreen (PanelLayout::Bounds b) const
    {
        return (b.toRectangle().toFloat() * scale()).toNearestInt();
    }

    WrappedRasterAudioProcessorEditor editor;
};

class EditorWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "DISPLAY is not set: real windows need an X server (the test command runs under xvfb-run)";

        createWindowManagerAtoms();
    }

    void storeFactor (float factor)
    {
        home.userSettingsFile().getParentDirectory().createDirectory();
        juce::PropertiesFile settings (home.userSettingsFile(), WrappedRasterAudioProcessorEditor::settingsOptions());
        settings.setValue ("sizeRatio", (double) factor);
        ASSERT_TRUE (settings.save());
    }

    ScopedHome home;
};

void expectArtFillsTheWindow (const juce::Image& shot, juce::Rectangle<int> window)
{
    ASSERT_EQ (shot.getWidth(), window.getWidth());
    ASSERT_EQ (shot.getHeight(), window.getHeight());

    const auto art = PanelArt::panelBackground();
    const auto toArt = (float) art.getWidth() / (float) shot.getWidth();

    // Spots of bare art near every edge (none under a control or the resize corner).
    const juce::Point<float> spots[] { { 0.01f, 0.02f },  { 0.98f, 0.02f }, { 0.01f, 0.97f },
                                       { 0.50f, 0.975f }, { 0.30f, 0.08f }, { 0.99f, 0.50f } };

    for (const auto spot : spots)
    {
        const auto x = (int) (spot.x * (float) shot.getWidth()), y = (int) (spot.y * (float) shot.getHeight());
        const auto onScreen = averageColour (shot, { x - 2, y - 2, 5, 5 });
        const auto inArt = averageColour (art, juce::Rectangle<float> ((float) x - 2.0f, (float) y - 2.0f, 5.0f, 5.0f)
                                                   .transformedBy (juce::AffineTransform::scale (
                                                       toArt, (float) art.getHeight() / (float) shot.getHeight()))
                                                   .toNearestInt());
        EXPECT_LT (distance (onScreen, inArt), 30.0) << "at " << x << ", " << y;
    }
}

struct LabelPixels
{
    int black = 0, limegreen = 0, darkText = 0, total = 0;
};

LabelPixels countLabelPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    LabelPixels counts;
    const juce::Image::BitmapData pixels (shot, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            ++counts.total;
            counts.black += (r < 8 && g < 8 && b < 8) ? 1 : 0;
            counts.limegreen += (g > 120 && g - r > 70 && g - b > 70) ? 1 : 0;
            counts.darkText += (r + g + b < 120) ? 1 : 0;
        }

    return counts;
}

class EditorWindowAtScale : public EditorWindow, public testing::WithParamInterface<int>
{
};

TEST_P (EditorWindowAtScale, WithoutAUnitShowsTheArtDarkLampsAndTheWarning)
{
    const auto scale = GetParam();
    storeFactor ((float) scale);
    auto processor = makeDisconnectedProcessor();
    OpenEditor open (*processor);
    ASSERT_EQ (open.editor.getWidth(), 606 * scale);

    const auto shot = open.screenshot ("editor-" + juce::String (scale) + "x-no-unit");
    expectArtFillsTheWindow (shot, open.editor.getLocalBounds());

    const LampColours lamps;

    for (const auto& lamp : { PanelLayout::lampLeft, PanelLayout::lampCentre, PanelLayout::lampRight })
    {
        const auto centre = averageColour (shot, open.onScreen (lamp).withSizeKeepingCentre (4 * scale, 4 * scale));
        EXPECT_LT (distance (centre, lamps.dark), distance (centre, lamps.lit));
        EXPECT_LT (distance (centre, lamps.dark), 60.0);
    }

    // Limegreen text on a black ground, filling the display's rectangle.
    const auto label = countLabelPixels (shot, open.onScreen (PanelLayout::nameLabel));
    EXPECT_GT (label.black, label.total / 2);
    EXPECT_GT (label.limegreen, 150 * scale * scale);

    // The title plate stays whole over the warning: none of the black ground shows on it
    // (the plate's darkest shade is far from black).
    const auto plate = countLabelPixels (shot, open.onScreen (PanelLayout::bannerButton).reduced (3 * scale));
    EXPECT_LT (plate.black, plate.total / 100);
}

TEST_P (EditorWindowAtScale, WithAUnitShowsLitLampsAndThePresetName)
{
    const auto scale = GetParam();
    storeFactor ((float) scale);
    ConnectedProcessor connected ("Plexi Crunch");
    ASSERT_TRUE (connected.connected);
    OpenEditor open (*connected.processor);

    const auto shot = open.screenshot ("editor-" + juce::String (scale) + "x-unit-connected");
    expectArtFillsTheWindow (shot, open.editor.getLocalBounds());
    EXPECT_EQ (open.editor.wrappedEditor.nameLabel.getText(), "Plexi Crunch");

    const LampColours lamps;

    for (const auto& lamp : { PanelLayout::lampLeft, PanelLayout::lampCentre, PanelLayout::lampRight })
    {
        const auto centre = averageColour (shot, open.onScreen (lamp).withSizeKeepingCentre (4 * scale, 4 * scale));
        EXPECT_LT (distance (centre, lamps.lit), distance (centre, lamps.dark));
        EXPECT_LT (distance (centre, lamps.lit), 60.0);
    }

    // Black text on the display glass, no warning ground.
    const auto text = countLabelPixels (
        shot, open.onScreen (PanelLayout::nameLabel).withTrimmedTop (PanelLayout::nameTextTop * scale));
    EXPECT_GT (text.darkText, 60 * scale * scale);
    EXPECT_LT (text.black, text.total / 5);
    EXPECT_EQ (text.limegreen, 0);

    // What a screen reader announces.
    auto* handler = open.editor.wrappedEditor.nameLabel.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Plexi Crunch");
    ASSERT_NE (open.editor.wrappedEditor.catchButton.getAccessibilityHandler(), nullptr);
    EXPECT_EQ (open.editor.wrappedEditor.catchButton.getAccessibilityHandler()->getTitle(), "Catch");
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorWindowAtScale, testing::Values (1, 2),
                          [] (const auto& info) { return std::to_string (info.param) + "x"; });

TEST_F (EditorWindow, AClickLatchesALampDarkWhileTheUnitIsConnected)
{
    ConnectedProcessor connected ("Latch Test");
    ASSERT_TRUE (connected.connected);
    OpenEditor open (*connected.processor);
    auto& panel = open.editor.wrappedEditor;

    open.click (PanelLayout::lampLeft.toRectangle().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return panel.statusLamps[1].getToggleState(); }, 3000));
    pumpFor (400); // ticks keep setting the lamps' state to normal

    const auto shot = open.screenshot ("editor-1x-left-lamp-latched");
    const LampColours lamps;
    const auto left = averageColour (shot, open.onScreen (PanelLayout::lampLeft).withSizeKeepingCentre (4, 4));
    const auto centre = averageColour (shot, open.onScreen (PanelLayout::lampCentre).withSizeKeepingCentre (4, 4));
    EXPECT_LT (distance (left, lamps.dark), distance (left, lamps.lit));
    EXPECT_LT (distance (centre, lamps.lit), distance (centre, lamps.dark));
    EXPECT_EQ (panel.statusLamps[1].getState(), juce::Button::buttonNormal);

    // A click on the Catch switch catches, and releases nothing.
    const auto catchesBefore = connected.processor->link.getLastCatch().serial;
    open.click (PanelLayout::catchButton.toRectangle().getCentre());
    EXPECT_TRUE (
        pumpUntil ([&] { return connected.processor->link.getLastCatch().serial == catchesBefore + 1; }, 5000));
    EXPECT_EQ (connected.processor->link.getLastRelease().serial, 0);

    // The title plate shows the maker banner over the top of the display. On a loaded
    // machine a click right after another can be lost on its way: one more is allowed.
    pumpFor (500);
    open.click (PanelLayout::bannerButton.toRectangle().getCentre());

    if (! pumpUntil ([&] { return panel.bannerButton.getToggleState(); }, 3000))
        open.click (PanelLayout::bannerButton.toRectangle().getCentre());

    ASSERT_TRUE (pumpUntil ([&] { return panel.bannerButton.getToggleState(); }, 3000));
    const auto withBanner = open.screenshot ("editor-1x-banner-shown");
    const auto banner = open.onScreen (PanelLayout::bannerButton);
    EXPECT_GT (meanDifference (withBanner, shot, banner), 20.0);
    EXPECT_LT (meanDifference (withBanner, shot, banner.withY (banner.getBottom() + 2)),
               2.0); // nothing else moved
}

TEST_F (EditorWindow, APressHeldAcrossTheTicksStillLatchesTheLamp)
{
    ConnectedProcessor connected ("Held Press");
    ASSERT_TRUE (connected.connected);
    OpenEditor open (*connected.processor);
    auto& lamp = open.editor.wrappedEditor.statusLamps[2];

    // Held for three of the panel's ticks, each of which shows a connected unit's lamps
    // lit: the press still ends in a click.
    open.click (PanelLayout::lampRight.toRectangle().getCentre(), 3 * BasaltEditor::timerIntervalMs);
    ASSERT_TRUE (pumpUntil ([&] { return lamp.getToggleState(); }, 3000));
    pumpFor (400);

    const auto shot = open.screenshot ("editor-1x-right-lamp-held-press");
    const LampColours lamps;
    const auto right = averageColour (shot, open.onScreen (PanelLayout::lampRight).withSizeKeepingCentre (4, 4));
    const auto left = averageColour (shot, open.onScreen (PanelLayout::lampLeft).withSizeKeepingCentre (4, 4));
    EXPECT_LT (distance (right, lamps.dark), distance (right, lamps.lit));
    EXPECT_LT (distance (left, lamps.lit), distance (left, lamps.dark));
}

struct DragCase
{
    int dx, dy;     // how far the corner is dragged, in screen pixels
    int minW, maxW; // where the width must end up
};

class EditorWindowDrag : public EditorWindow, public testing::WithParamInterface<DragCase>
{
};

TEST_P (EditorWindowDrag, TheCornerKeepsTheShapeAndTheNextEditorOpensAtTheStoredSize)
{
    const auto c = GetParam();
    auto processor = makeDisconnectedProcessor();
    juce::Rectangle<int> dragged;

    {
        OpenEditor open (*processor);
        const auto start = juce::Point<int> (open.editor.getWidth() - 6, open.editor.getHeight() - 6);
        dragInWindow (open.editor, start, start + juce::Point<int> (c.dx, c.dy));
        pumpFor (300);

        dragged = open.editor.getBounds();
        EXPECT_GE (dragged.getWidth(), c.minW);
        EXPECT_LE (dragged.getWidth(), c.maxW);
        EXPECT_NEAR ((double) dragged.getWidth() / dragged.getHeight(), 606.0 / 271.0, 0.01);

        // Kept as text, so compared to what the text holds.
        const auto stored = open.editor.appProperties.getUserSettings()->getDoubleValue ("sizeRatio", 0.0);
        EXPECT_NEAR (stored, dragged.getWidth() / 606.0, 1.0e-6);

        // The window itself follows, as the screen shows it.
        const auto shot = open.screenshot ("editor-dragged-" + juce::String (dragged.getWidth()) + "x"
                                           + juce::String (dragged.getHeight()));
        expectArtFillsTheWindow (shot, dragged.withZeroOrigin());
    }

    OpenEditor reopened (*processor);
    EXPECT_EQ (reopened.editor.getWidth(), dragged.getWidth());
    EXPECT_NEAR (reopened.editor.getHeight(), dragged.getHeight(), 1);
}

INSTANTIATE_TEST_SUITE_P (Drags, EditorWindowDrag,
                          testing::Values (DragCase { 300, 134, 880, 930 },    // grows, keeps the ratio
                                           DragCase { 900, 600, 1212, 1212 },  // stops at twice the panel
                                           DragCase { -500, -300, 303, 303 }), // stops at half
                          [] (const auto& info) {
                              return std::string (info.param.dx > 0 ? "Grow" : "Shrink")
                                     + std::to_string (std::abs (info.param.dx));
                          });
} // namespace
