// Feeds the .syx reader any bytes. A file it lets in must be one whole preset of
// the unit maker's, for one unit model, every length and checksum right, as many
// messages as that model sends, within the limits, and
// must write back to exactly the bytes read; a file it turns away must come with a
// reason.

#include "device/PresetDump.h"
#include "device/SysEx.h"
#include "device/SyxFile.h"

#include <cstdio>
#include <cstring>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "SyxFuzz: %s\n", what);
        __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto result = SyxFile::read (data, size);

    if (! result.wasOk())
    {
        check (result.messages.empty(), "a refused file left messages behind");
        return 0;
    }

    const auto& messages = result.messages;
    check (! messages.empty() && (int) messages.size() <= PresetDump::capacity, "message count out of bounds");
    check (size <= SyxFile::maxBytes, "a file over the size limit was let in");
    check (SysEx::isPresetHeader (messages.front()), "a preset that does not start with its header");
    check (SysEx::isLastPresetMessage (messages.back()), "a preset that does not end with its last message");

    const auto model = messages.front().getRawData()[4];
    int headers = 0, chunks = 0;

    for (const auto& m : messages)
    {
        const auto* raw = m.getRawData();
        const auto length = (size_t) m.getRawDataSize();
        check (SysEx::isPresetMessage (m), "a message that is not a preset message");
        check (raw[0] == 0xF0 && raw[length - 1] == 0xF7, "a message that is not whole SysEx");
        check (raw[1] == 0x00 && raw[2] == 0x01 && raw[3] == 0x74, "another maker's message");
        check (raw[4] == model, "messages for two unit models");
        check (raw[length - 2] == SysEx::checksum (raw, length - 2), "a message whose checksum is wrong");
        check (length == (raw[5] == SysEx::presetHeader ? 13u : raw[5] == SysEx::presetBody ? 3082u : 11u),
               "a message of the wrong length");
        headers += SysEx::isPresetHeader (m) ? 1 : 0;
        chunks += raw[5] == SysEx::presetBody ? 1 : 0;
    }

    check (headers == 1, "a second header inside the preset");
    check (chunks + 2 == (int) messages.size(), "a preset of more than header, chunks and footer");
    check ((int) messages.size() == SysEx::expectedPresetMessages (model), "a preset of another length than its model's");
    check (model == SysEx::axeFxIIIModel || model == SysEx::fm9Model, "a model byte no unit has");

    const auto written = SyxFile::write (messages);
    check (written.getSize() == size && std::memcmp (written.getData(), data, size) == 0,
           "what was read does not write back to the same bytes");
    return 0;
}
