/*
 * Builds the About text from the build's version string, a fixed description and licence line, and
 * the place where this platform's packages put the licence and the notices. It then shows that
 * text in a non-blocking alert window over the panel.
 */
#include "editor/AboutSnapwell.h"

namespace
{
// Where each package puts LICENSE and NOTICES (the installer and the zip on
// Windows, the .deb and the .tar.gz on Linux).
juce::String whereTheNoticesAre()
{
#if JUCE_WINDOWS
    return "Licence and third-party notices: LICENSE.txt and NOTICES.txt in\n"
           "C:\\Program Files\\Snapwell (installed), or beside Snapwell.exe (zip).";
#elif JUCE_LINUX
    return "Licence and third-party notices: /usr/share/doc/snapwell\n"
           "(installed package), or beside the programs (tar.gz).";
#else
    return "Licence and third-party notices: LICENSE and\n"
           "resources/install/NOTICES.txt in Snapwell's source.";
#endif
}
} // namespace

juce::String AboutSnapwell::title()
{
    return "About Snapwell";
}

juce::String AboutSnapwell::text()
{
    // Starting from a juce::String makes every + a string append rather than arithmetic on
    // character pointers.
    return juce::String ("Snapwell ") + JucePlugin_VersionString + "\n"
           + "Keeps an Axe-Fx III or FM9 preset inside the host project.\n\n"
           + "Free software under the GNU General Public License,\nversion 3 or later; no warranty.\n\n"
           + whereTheNoticesAre();
}

void AboutSnapwell::show (juce::Component* panel)
{
    // With a null callback, this call returns at once and OK only closes the window.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle (title())
                                      .withMessage (text())
                                      .withButton ("OK")
                                      .withAssociatedComponent (panel),
                                  nullptr);
}
