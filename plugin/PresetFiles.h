#pragma once

#include "device/DeviceLink.h"

/** The stored preset as a .syx file, out and in. Any thread but the audio thread;
    the panel calls these from its file choosers and drops. */
namespace PresetFiles
{
/** Writes the stored dump, byte for byte. A symbolic link is written through: the
    file it names gets the dump, and the link stays. False, writing nothing, when no
    preset is stored or the file cannot be written. */
bool exportTo (const DeviceLink& link, const juce::File& file);

/** The file an export to the chosen name really writes, in the chosen folder: the name
    as chosen when it ends with ".syx" (in any case), else the name with ".syx" added,
    so that a dot in a preset name ("Lead v1.2") never swaps the file for another one.
    Trailing dots and spaces go, as Windows drops them, and a name Windows keeps for a
    device (CON, NUL, COM1, ... with any extension) gets an underscore after that
    word, on every system, so that the file is usable wherever it is copied to. */
juce::File exportTargetFor (const juce::File& chosen);

/** The file name a preset of this name is exported under (offered in the save
    dialog, given to a file dragged out), made safe in the same way. */
juce::String fileNameFor (const juce::String& presetName);

/** Reads and checks the file; a good one replaces the stored dump and name (taken
    from the file name) in one step. Returns what was wrong, in a few words, or an
    empty text; a bad file changes nothing. Only a regular file is read, and never
    more than one byte past the size limit, so a FIFO or a device named *.syx
    neither blocks the caller nor fills its memory. */
juce::String importFrom (DeviceLink& link, const juce::File& file);

/** The preset name a file gives: its name without the extension. */
juce::String presetNameOf (const juce::File& file);
} // namespace PresetFiles
