#include "plugin/PresetFiles.h"

#include "device/SyxFile.h"

#if JUCE_WINDOWS
#include <filesystem>
#else
#include <sys/stat.h>
#endif

namespace PresetFiles
{
namespace
{
// A FIFO would hold the reader until some writer comes, a device may never end:
// neither is a preset file, whatever its name.
bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toWideCharPointer()), error);
#else
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

// Up to one byte more than the limit, whatever size the file claims: enough to tell
// a file that is too big, never more.
bool readAtMostLimitPlusOne (const juce::File& file, juce::MemoryBlock& bytes)
{
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    bytes.setSize (SyxFile::maxBytes + 1);
    size_t total = 0;

    while (total < bytes.getSize())
    {
        const auto got = in.read (static_cast<char*> (bytes.getData()) + total, (int) (bytes.getSize() - total));

        if (got < 0)
            return false;

        if (got == 0)
            break;

        total += (size_t) got;
    }

    bytes.setSize (total);
    return true;
}
} // namespace

bool exportTo (const DeviceLink& link, const juce::File& file)
{
    const auto preset = link.getPreset();

    if (preset.messages.empty())
        return false;

    const auto bytes = SyxFile::write (preset.messages);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

juce::File exportTargetFor (const juce::File& chosen)
{
    if (chosen.getFileName().endsWithIgnoreCase (".syx"))
        return chosen;

    return chosen.getSiblingFile (chosen.getFileName() + ".syx");
}

juce::String importFrom (DeviceLink& link, const juce::File& file)
{
    if (! file.existsAsFile())
        return "No such file";

    if (! isRegularFile (file))
        return "Not a regular file";

    // A file far bigger than any preset is refused without reading it.
    if (file.getSize() > (juce::int64) SyxFile::maxBytes)
        return "Too big for a preset";

    juce::MemoryBlock bytes;

    if (! readAtMostLimitPlusOne (file, bytes))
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
