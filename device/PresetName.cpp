#include "device/PresetName.h"

namespace
{
// A numeric reference in a saved state can carry any 32-bit number, which has no
// UTF-8 form; only real characters may reach the name.
bool isRealCharacter (juce::uint32 character) noexcept
{
    return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}
} // namespace

PresetName::Bytes PresetName::fit (const juce::String& text)
{
    // A restore hands over whatever text the project holds, which may be megabytes:
    // only as much of it is read as fits, one whole character at a time.
    Bytes newBytes {};
    size_t length = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto character = (juce::uint32) c.getAndAdvance();

        if (! isRealCharacter (character))
            continue;

        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) character);

        if (length + size > maxBytes)
            break;

        juce::CharPointer_UTF8 (newBytes.data() + length).write ((juce::juce_wchar) character);
        length += size;
    }

    return newBytes;
}

juce::String PresetName::fitted (const juce::String& text)
{
    return juce::String::fromUTF8 (fit (text).data());
}

juce::String PresetName::set (const juce::String& text)
{
    const auto newBytes = fit (text);

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        bytes = newBytes;
    }

    return juce::String::fromUTF8 (newBytes.data());
}

juce::String PresetName::toString() const
{
    const auto copy = getBytes();
    return juce::String::fromUTF8 (copy.data());
}

PresetName::Bytes PresetName::getBytes() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return bytes;
}
