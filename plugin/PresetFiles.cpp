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

// Windows takes these names, whatever follows their first dot, for its devices: a
// preset written there is lost.
bool isWindowsDeviceName (const juce::String& stem)
{
    if (juce::StringArray { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" }.contains (stem, true))
        return true;

    const auto number = stem.getLastCharacter();
    const bool numbered =
        stem.length() == 4 && ((number >= '0' && number <= '9') || number == 0xb9 || number == 0xb2 || number == 0xb3);

    return numbered && (stem.startsWithIgnoreCase ("COM") || stem.startsWithIgnoreCase ("LPT"));
}

// Windows ignores the spaces that end the word before the first dot ("NUL .syx" is
// NUL too); an underscore after the word makes it an ordinary name.
juce::String withoutDeviceName (const juce::String& fileName)
{
    const auto word = fileName.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ");

    if (! isWindowsDeviceName (word))
        return fileName;

    return word + "_" + fileName.substring (word.length());
}

// Replacing the link with a plain file would leave the file it names as it was. A
// chain of links is followed as far as the systems do.
juce::File followLinks (juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();

    return file;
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
    return followLinks (file).replaceWithData (bytes.getData(), bytes.getSize());
}

juce::File exportTargetFor (const juce::File& chosen)
{
    auto name = chosen.getFileName().trimCharactersAtEnd (". ");

    if (name.isEmpty())
        name = "Preset";

    if (! name.endsWithIgnoreCase (".syx"))
        name += ".syx";

    return chosen.getSiblingFile (withoutDeviceName (name));
}

juce::String fileNameFor (const juce::String& presetName)
{
    return withoutDeviceName (SyxFile::fileNameFor (presetName));
}

juce::String importFrom (DeviceLink& link, const juce::File& file)
{
    if (file.isDirectory())
        return "A folder, not a file";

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
