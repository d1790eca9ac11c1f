#include "plugin/PresetFiles.h"

#include "device/SyxFile.h"

namespace PresetFiles
{
bool exportTo (const DeviceLink& link, const juce::File& file)
{
    const auto preset = link.getPreset();

    if (preset.messages.empty())
        return false;

    const auto bytes = SyxFile::write (preset.messages);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::String importFrom (DeviceLink& link, const juce::File& file)
{
    if (! file.existsAsFile())
        return "No such file";

    // A file far bigger than any preset is refused without reading it.
    if (file.getSize() > (juce::int64) SyxFile::maxBytes)
        return "Too big for a preset";

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return "The file cannot be read";

    auto result = SyxFile::read (bytes.getData(), bytes.getSize());

    if (! result.wasOk())
        return result.error;

    link.importPreset (result.messages, presetNameOf (file));
    return {};
}

juce::String presetNameOf (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}
} // namespace PresetFiles
