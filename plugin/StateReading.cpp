#include "plugin/StateReading.h"

#include "device/PresetDump.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
// A state we wrote is a narrow subset of XML: an optional <?xml ...?> header, then
// elements with quoted attributes and only whitespace between them. This reader takes
// that subset, and what the framework's reader also skips between the parts of it
// (comments, processing instructions, one DOCTYPE before the root, whose entities are
// never expanded), builds the same elements the framework's reader would, and refuses
// everything else, within limits that our states stay far below:
// - the framework's reader recurses once per level of nesting (a few thousand levels
//   overflow a 512 KB thread stack); ours nest one level;
// - it appends each character reference to its string one reallocation at a time,
//   which costs the square of a value's length; here a value is decoded in one pass;
// - every distinct name enters the framework's global name pool, a sorted array whose
//   cost grows with the square of its size; a state of ours uses the root's, the
//   parameter's and the dump's names, and a state may bring a few of its own (a save
//   adds only names of ours, so whatever was restored saves into a state taken again);
// - value trees slow down with the attributes of one element.
constexpr int maxNesting = 16;
constexpr int maxAttributesPerElement = 32;
constexpr int maxNamesOfItsOwn = 256;

bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// The reader's own name characters, ASCII only: it may take more in some locales.
bool isNameCharacter (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The names any save of ours writes, whose number is fixed.
bool isOneOfOurNames (std::string_view name) noexcept
{
    for (const auto* ours : { "Parameters", "PARAM", "id", "value", "PresetName", "theProperty" })
        if (name == ours)
            return true;

    constexpr std::string_view prefix { "PresetMsg" };

    if (name.substr (0, prefix.size()) != prefix)
        return false;

    const auto digits = name.substr (prefix.size());

    if (digits.empty() || digits.size() > 3 || (digits[0] == '0' && digits.size() > 1))
        return false;

    int index = 0;

    for (auto c : digits)
    {
        if (c < '0' || c > '9')
            return false;

        index = index * 10 + (c - '0');
    }

    return index < PresetDump::capacity;
}

class StateTextReader
{
public:
    StateTextReader (const char* text, const char* textEnd) : p (text), end (textEnd) {}

    std::unique_ptr<juce::XmlElement> read()
    {
        // The framework's reader takes a DOCTYPE only here, after the header and whatever
        // comments and instructions come first. Its declarations are skipped unread: an
        // entity they declare stays unknown, and a text that uses one is refused.
        if (! skipMisc() || (skip ("<!DOCTYPE") && ! skipRestOfDoctype()))
            return nullptr;

        // Flat: a stack of open elements instead of recursion.
        std::vector<OpenElement> open;

        for (;;)
        {
            if (! skipMisc() || ! skip ("<"))
                return nullptr;

            if (skip ("/"))
            {
                if (open.empty() || ! skipName())
                    return nullptr;

                skipSpace();

                if (! skip (">"))
                    return nullptr;

                auto closed = std::move (open.back());
                open.pop_back();

                // Prepending is constant time; appending walks the list.
                for (auto i = closed.children.size(); i-- > 0;)
                    closed.element->prependChildElement (closed.children[i].release());

                if (open.empty())
                    return std::move (closed.element); // the reader ignores what follows the root

                open.back().children.push_back (std::move (closed.element));
                continue;
            }

            auto element = readStartOfElement();

            if (element == nullptr)
                return nullptr;

            if (skip ("/>"))
            {
                if (open.empty())
                    return element;

                open.back().children.push_back (std::move (element));
                continue;
            }

            if (! skip (">") || (int) open.size() == maxNesting)
                return nullptr;

            open.push_back ({ std::move (element), {} });
        }
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    const char* p;
    const char* const end;
    std::unordered_set<std::string_view> namesOfItsOwn;
    std::string value; // reused for every attribute

    bool skip (std::string_view token)
    {
        if ((size_t) (end - p) < token.size() || std::memcmp (p, token.data(), token.size()) != 0)
            return false;

        p += token.size();
        return true;
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
    }

    // Moves past `terminator`, searching from here; false, at the end, when none follows.
    bool skipPast (std::string_view terminator)
    {
        const std::string_view rest (p, (size_t) (end - p));
        const auto at = rest.find (terminator);

        if (at == std::string_view::npos)
        {
            p = end;
            return false;
        }

        p += at + terminator.size();
        return true;
    }

    // Whitespace, comments and processing instructions (the <?xml ...?> header among
    // them), wherever the framework's reader skips them: before and between elements,
    // and between the parts of a start tag. False for one that is never closed.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            if (skip ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (skip ("<?"))
            {
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // After "<!DOCTYPE": up to the '>' that closes it, counting the brackets of the
    // declarations within, as the framework's reader does (quotes are not looked at).
    bool skipRestOfDoctype()
    {
        for (int depth = 1; p < end; ++p)
        {
            if (*p == '<')
                ++depth;
            else if (*p == '>' && --depth == 0)
            {
                ++p;
                return true;
            }
        }

        return false;
    }

    bool skipName()
    {
        const auto* start = p;

        while (p < end && isNameCharacter (*p))
            ++p;

        return p != start;
    }

    // A name the framework accepts without complaint (it asserts on a name that starts
    // with a digit, '-' or '.'), counted against the limit when it is not ours.
    std::optional<juce::String> readName()
    {
        const auto* start = p;

        if (p == end || ! isNameStart (*p) || ! skipName())
            return std::nullopt;

        const std::string_view name (start, (size_t) (p - start));

        if (! isOneOfOurNames (name) && namesOfItsOwn.insert (name).second
            && (int) namesOfItsOwn.size() > maxNamesOfItsOwn)
            return std::nullopt;

        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (p));
    }

    // "<name attributes", up to but not including the closing "/>" or ">".
    std::unique_ptr<juce::XmlElement> readStartOfElement()
    {
        const auto tagName = readName();

        if (! tagName)
            return nullptr;

        auto element = std::make_unique<juce::XmlElement> (*tagName);

        for (int attributes = 0;; ++attributes)
        {
            if (! skipMisc())
                return nullptr;

            if (p < end && (*p == '/' || *p == '>'))
                return element;

            if (attributes == maxAttributesPerElement)
                return nullptr;

            const auto name = readName();

            if (! name || element->hasAttribute (*name))
                return nullptr; // a repeated name would save a value other than the one restored

            if (! skipMisc() || ! skip ("="))
                return nullptr;

            if (! skipMisc() || ! readQuotedValue())
                return nullptr;

            element->setAttribute (juce::Identifier (*name),
                                   juce::String (juce::CharPointer_UTF8 (value.data()),
                                                 juce::CharPointer_UTF8 (value.data() + value.size())));
        }
    }

    // Decodes into `value` exactly as the framework's reader does: text as it stands,
    // each reference as the UTF-8 of its number, whatever the number (the name's
    // holder drops numbers that are no character), and a zero as nothing.
    bool readQuotedValue()
    {
        const auto quote = p < end ? *p : 0;

        if (quote != '"' && quote != '\'')
            return false;

        value.clear();

        for (++p; p < end;)
        {
            if (*p == quote)
            {
                ++p;
                return true;
            }

            if (*p != '&')
            {
                value += *p++;
                continue;
            }

            const auto character = readReference();

            if (! character)
                return false;

            if (*character != 0)
            {
                char utf8[8] {};
                juce::CharPointer_UTF8 (utf8).write (*character);
                value.append (utf8, juce::CharPointer_UTF8::getBytesRequiredFor (*character));
            }
        }

        return false;
    }

    // Only the references the framework reads as exactly these characters: the five
    // named ones, in any case, and numbers of up to 8 hexadecimal or 12 decimal digits
    // (leading zeros count), whose value it keeps modulo 2^32.
    std::optional<juce::juce_wchar> readReference()
    {
        const std::pair<std::string_view, char> named[] {
            { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' }
        };

        for (const auto& [text, character] : named)
            if (skipIgnoringCase (text))
                return (juce::juce_wchar) character;

        if (! skip ("&#"))
            return std::nullopt;

        const bool hex = skip ("x") || skip ("X");
        const int maxDigits = hex ? 8 : 12;
        juce::int64 code = 0;
        int digits = 0;

        for (; p < end && digits < maxDigits; ++p, ++digits)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                   : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

            if (digit < 0)
                break;

            code = code * (hex ? 16 : 10) + digit;
        }

        if (digits == 0 || ! skip (";"))
            return std::nullopt;

        return (juce::juce_wchar) (juce::uint32) code;
    }

    // For the named references, which the framework compares without regard to case.
    bool skipIgnoringCase (std::string_view token)
    {
        if ((size_t) (end - p) < token.size())
            return false;

        for (size_t i = 0; i < token.size(); ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i])
                != (juce::juce_wchar) token[i])
                return false;

        p += token.size();
        return true;
    }
};
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", the framework's wrapping

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textLength = juce::jmin (declaredLength, sizeInBytes - 8);
    const auto* text = static_cast<const char*> (data) + 8;

    // The framework's UTF-8 decoder may read past the end of a damaged text.
    if (textLength <= 0 || ! juce::CharPointer_UTF8::isValidString (text, textLength))
        return nullptr;

    // The framework's reader stops at the first zero.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) textLength));
    return StateTextReader (text, zero != nullptr ? zero : text + textLength).read();
}

namespace
{
// Keeps the low 8 bits of the framework's integer conversion; a number too large
// for an int (which the framework would convert with undefined behaviour) gives 0.
juce::uint8 byteFromValue (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto d = (double) value;
        const bool fits =
            d > (double) std::numeric_limits<int>::min() - 1.0 && d < (double) std::numeric_limits<int>::max() + 1.0;
        return fits ? (juce::uint8) ((int) d & 0xFF) : 0;
    }

    return (juce::uint8) ((juce::int64) value & 0xFF);
}

// The framework's JSON reader recurses once per bracket (thousands overflow the stack
// of the host's thread), its 64-bit integer overflows, undefined, on a run of 19
// digits, each key of an object enters the global name pool, and it asserts on a
// minus sign that no digit follows. A stored message is one flat array of small
// numbers: such texts are refused.
constexpr int maxBracketsInMessage = 16;
constexpr int maxKeysInMessage = 16;
constexpr int maxDigitsInARow = 18;

bool isJsonSpace (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool hasTheShapeOfAMessage (const char* c)
{
    int brackets = 0, colons = 0, digitsInARow = 0;
    char quote = 0; // the quote of the string being read, if any

    for (; *c != 0; ++c)
    {
        digitsInARow = (*c >= '0' && *c <= '9') ? digitsInARow + 1 : 0;

        if (digitsInARow > maxDigitsInARow)
            return false;

        if (quote != 0)
        {
            if (*c == '\\' && c[1] != 0)
                ++c;
            else if (*c == quote)
                quote = 0;

            continue;
        }

        if (*c == '"' || *c == '\'')
            quote = *c;
        else if ((*c == '[' || *c == '{') && ++brackets > maxBracketsInMessage)
            return false;
        else if (*c == ':' && ++colons > maxKeysInMessage)
            return false;
        else if (*c == '-')
        {
            auto* next = c + 1;

            while (isJsonSpace (*next))
                ++next;

            if (*next < '0' || *next > '9')
                return false;
        }
    }

    return true;
}
} // namespace

std::optional<juce::MidiMessage> messageFromText (const juce::String& text)
{
    if (! hasTheShapeOfAMessage (text.toRawUTF8()))
        return std::nullopt;

    const auto parsed = juce::JSON::parse (text);
    const auto* elements = parsed.getArray();

    if (elements == nullptr || elements->isEmpty())
        return std::nullopt;

    juce::HeapBlock<juce::uint8> bytes ((size_t) elements->size());

    for (int i = 0; i < elements->size(); ++i)
        bytes[i] = byteFromValue (elements->getReference (i));

    // The message is kept byte for byte, whatever it holds; but the framework asserts
    // when a message of three bytes or fewer disagrees in length with its first byte.
    // So it is made with a first byte that never asserts, which is then put back.
    const auto firstByte = bytes[0];
    bytes[0] = 0xF0;
    juce::MidiMessage message (bytes.get(), elements->size(), 0.0);
    const_cast<juce::uint8*> (message.getRawData())[0] = firstByte;
    return message;
}
