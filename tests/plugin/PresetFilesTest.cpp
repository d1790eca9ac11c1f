// A preset out to a .syx file and into another instance: the same bytes, and the
// same release on the unit. A bad file changes nothing.

#include "device/SyxFile.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;
using Bytes = SimulatedUnit::Bytes;

// Serializes the messages with SyxFile::write and copies the block into a byte vector, so a case
// can change single bytes or cut the file short.
Bytes bytesOfFile (const std::vector<juce::MidiMessage>& messages)
{
    const auto block = SyxFile::write (messages);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

// Copies, never erases: JUCE 7.0.5's MidiMessage move assignment leaks.
std::vector<juce::MidiMessage> join (std::initializer_list<std::vector<juce::MidiMessage>> parts)
{
    // Parts are appended in the order given, so join({slice(axe, 0, 9), {axe.back()}}) gives the
    // first nine messages followed by the footer, ten in all.
    std::vector<juce::MidiMessage> all;

    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());

    return all;
}

// The range is half-open, [from, to), so slice(axe, 0, 17) is every message except the 18th.
std::vector<juce::MidiMessage> slice (const std::vector<juce::MidiMessage>& messages, size_t from, size_t to)
{
    return { messages.begin() + (std::ptrdiff_t) from, messages.begin() + (std::ptrdiff_t) to };
}

/** A file whose reader waits for a writer: a FIFO, or on Windows a named pipe (which
    lives in the system's pipe folder rather than beside the test's files). */
class Pipe
{
public:
    // created records whether the pipe could be made. file is the path a reader should open, which
    // on Windows differs from the path passed in.
    explicit Pipe (const juce::File& fifo)
    {
#if JUCE_WINDOWS
        const auto name = "snapwell-test-" + fifo.getFileNameWithoutExtension();
        created = server.createNewPipe (name, true);
        file = juce::File ("\\\\.\\pipe\\" + name);
#else
        // mkfifo returns 0 on success; mode 0600 gives the owner read and write only.
        created = ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0;
        file = fifo;
#endif
    }

    /** Sets free a reader blocked in its open or its read. */
    void setReaderFree()
    {
#if JUCE_WINDOWS
        // Closing the server end ends a reader's wait on the pipe.
        server.close();
#else
        // Opening the write end lets a reader blocked in open go on, and closing it gives that
        // reader end-of-file. A nonblocking write-only open of a FIFO fails when no reader is
        // waiting, so the descriptor is checked before it is closed.
        const auto writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (writer >= 0)
            ::close (writer);
#endif
    }

    bool created = false;
    juce::File file;

private:
#if JUCE_WINDOWS
    juce::NamedPipe server;
#endif
};

#if JUCE_WINDOWS
// Wine lists no pipe as a file at all.
constexpr auto pipeRefusal = "No such file";
#else
// The error text an import is expected to give for a pipe.
constexpr auto pipeRefusal = "Not a regular file";
#endif

/** Imports on a thread of its own and gives up waiting after a few seconds, so a read
    that blocks fails the test instead of hanging it. */
juce::String importWithin (DeviceLink& link, const juce::File& file, Pipe* pipe, bool& blocked)
{
    // The lambda captures by reference, which is sound here because get() is called before this
    // function returns.
    auto import = std::async (std::launch::async, [&] { return PresetFiles::importFrom (link, file); });
    // blocked is true when the import has not returned within five seconds.
    blocked = import.wait_for (5s) != std::future_status::ready;

    // Frees a stuck pipe reader every 100 ms until the import returns, so that get() cannot hang.
    // With no pipe, it simply waits.
    while (import.wait_for (100ms) != std::future_status::ready)
        if (pipe != nullptr)
            pipe->setReaderFree();

    return import.get();
}

// A simulated Axe-Fx III with its MIDI ports named, plus a temporary path that each test makes
// into a folder.
struct Rig
{
    Rig() : unit (SimulatedUnit::create (Model::axeFxIII))
    {
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");
    }

    // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // that return void.
    std::unique_ptr<BasaltProcessor> connectedProcessor()
    {
        auto processor = std::make_unique<BasaltProcessor> (unit->makePorts());
        processor->prepareToPlay (48000.0, 512);
        EXPECT_TRUE (waitUntil ([&] { return processor->link.isConnected(); }));
        EXPECT_TRUE (unit->waitUntilIdle());
        return processor;
    }

    std::shared_ptr<SimulatedUnit> unit;
    juce::TemporaryFile folder { "syx-test" };
};

TEST (PresetFiles, CatchExportImportIntoAnotherInstanceThenReleaseTheSame)
{
    Rig rig;
    ASSERT_TRUE (rig.folder.getFile().createDirectory());
    rig.unit->loadPreset (9, "Shared Preset");
    const auto original = rig.unit->getPresetMessages();

    auto first = rig.connectedProcessor();
    first->link.requestCatch();
    // A serial of 1 means the first Catch has ended.
    ASSERT_TRUE (waitUntil ([&] { return first->link.getLastCatch().serial == 1; }, 10s));

    const auto file = rig.folder.getFile().getChildFile (SyxFile::fileNameFor (first->link.getPreset().name));
    ASSERT_TRUE (PresetFiles::exportTo (first->link, file));
    EXPECT_EQ (file.getFileName(), "Shared Preset.syx");
    // Destroying the first instance leaves only the second one talking to the unit.
    first.reset();

    // Another instance takes the file in: nothing goes to the unit until Release.
    rig.unit->loadPreset (1, "Something Else");
    auto second = rig.connectedProcessor();
    // Records are cleared after connecting, so the getReceived check below sees only what the
    // import sends.
    rig.unit->clearRecords();

    EXPECT_EQ (PresetFiles::importFrom (second->link, file), "");
    EXPECT_EQ (SimulatedUnit::bytesOfAll (second->link.getPreset().messages), SimulatedUnit::bytesOfAll (original));
    EXPECT_EQ (second->link.getPreset().name, "Shared Preset");
    EXPECT_EQ (second->getProgramName (0), "Shared Preset");
    EXPECT_TRUE (rig.unit->getReceived().empty());

    // Release sends the imported preset, and the unit's stored messages must then match the
    // original byte for byte.
    ASSERT_TRUE (second->link.requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return second->link.getLastRelease().serial == 1; }, 10s));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    EXPECT_TRUE (second->link.getLastRelease().isComplete());
    EXPECT_EQ (SimulatedUnit::bytesOfAll (rig.unit->getPresetMessages()), SimulatedUnit::bytesOfAll (original));

    // The imported preset is saved with the project like a caught one.
    juce::MemoryBlock state;
    // Saving the state and restoring it into a third instance carries the preset over without any
    // connection.
    second->getStateInformation (state);
    BasaltProcessor third (rig.unit->makePorts());
    third.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (SimulatedUnit::bytesOfAll (third.link.getPreset().messages), SimulatedUnit::bytesOfAll (original));
    EXPECT_EQ (third.link.getPreset().name, "Shared Preset");
}

TEST (PresetFiles, ABadFileOrNothingToExportChangesNothing)
{
    Rig rig;
    ASSERT_TRUE (rig.folder.getFile().createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());

    // Nothing stored: nothing written.
    const auto target = rig.folder.getFile().getChildFile ("Empty.syx");
    // With no preset stored, the export fails and does not create the file.
    EXPECT_FALSE (PresetFiles::exportTo (processor.link, target));
    EXPECT_FALSE (target.exists());

    const auto kept = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Kept");
    processor.link.restorePreset (kept, juce::String ("Kept"), false);

    auto damaged = rig.folder.getFile().getChildFile ("Damaged.syx");
    const auto good = SyxFile::write (kept);
    // The last five bytes are dropped, which leaves the final message incomplete.
    ASSERT_TRUE (damaged.replaceWithData (good.getData(), good.getSize() - 5));

    auto huge = rig.folder.getFile().getChildFile ("Huge.syx");
    // 2 << 20 is 2,097,152 bytes, all of them zero, since the second argument clears the block.
    juce::MemoryBlock noise (2 << 20, true);
    ASSERT_TRUE (huge.replaceWithData (noise.getData(), noise.getSize()));

    for (const auto& file : { damaged, huge, rig.folder.getFile().getChildFile ("Missing.syx") })
    {
        SCOPED_TRACE (file.getFileName());
        // A non-empty error means the file was refused; the two checks after it show the stored
        // preset and its name are unchanged.
        EXPECT_NE (PresetFiles::importFrom (processor.link, file), "");
        EXPECT_EQ (SimulatedUnit::bytesOfAll (processor.link.getPreset().messages), SimulatedUnit::bytesOfAll (kept));
        EXPECT_EQ (processor.link.getPreset().name, "Kept");
    }
}

TEST (PresetFiles, TheNameComesFromTheFileNameCutToWholeCharacters)
{
    Rig rig;
    ASSERT_TRUE (rig.folder.getFile().createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());
    const auto preset = SyxFile::write (SimulatedUnit::makePreset (Model::axeFxIII, 4, "Any"));

    // 30 ASCII bytes then a two-byte character: the character does not fit in 31.
    const auto longName = juce::String::repeatedString ("x", 30) + juce::String::fromUTF8 ("\xc3\xa9") + "tail";
    const auto file = rig.folder.getFile().getChildFile (longName + ".syx");
    ASSERT_TRUE (file.replaceWithData (preset.getData(), preset.getSize()));

    EXPECT_EQ (PresetFiles::importFrom (processor.link, file), "");
    // The name keeps 30 x's. The two-byte character would end at byte 32, so it is dropped whole
    // rather than split, and "tail" after it is dropped too.
    EXPECT_EQ (processor.link.getPreset().name, juce::String::repeatedString ("x", 30));
}

TEST (PresetFiles, OnlyOneWholeUndamagedPresetOfOneModelFromARegularFileIsLetIn)
{
    Rig rig;
    const auto folder = rig.folder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());

    const auto axe = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Axe");
    const auto fm9 = SimulatedUnit::makePreset (Model::fm9, 5, "Nine");
    const auto kept = SimulatedUnit::makePreset (Model::axeFxIII, 6, "Kept");
    // These counts are the totals the error messages quote, such as "10 of 18".
    ASSERT_EQ (axe.size(), 18u);
    ASSERT_EQ (fm9.size(), 10u);

    // Takes its bytes by value, so each case changes its own copy and axeFile stays intact.
    auto withByte = [] (Bytes bytes, size_t index, juce::uint8 value)
    {
        bytes[index] = value;
        return bytes;
    };

    // Where the third message (a data chunk) ends: its checksum is the byte before.
    const auto thirdEnd = (size_t) (axe[0].getRawDataSize() + axe[1].getRawDataSize() + axe[2].getRawDataSize());
    const auto axeFile = bytesOfFile (axe);
    // Cutting 4000 bytes off the end leaves a message without its end, which is reported as a
    // damaged file.
    const auto cutShort = Bytes (axeFile.begin(), axeFile.end() - 4000);

    struct Case
    {
        const char* file;
        Bytes bytes; // none: a pipe of that name
        const char* error;
        size_t messages; // kept when refused
    };

    // Some traces: nine messages plus the footer is "10 of 18". Flipping bit 0x01 of the checksum,
    // or bit 0x20 of a data byte, makes message 3 fail its check. 0x90 is a MIDI status byte,
    // which a SysEx body cannot hold, so that file is "damaged" as a whole.
    const Case cases[] {
        { "Axe-Fx III.syx", axeFile, "", 18 },
        { "FM9.syx", bytesOfFile (fm9), "", 10 },
        // A file must hold what a Catch would keep: as many messages as the model sends.
        { "Fewer chunks.syx", bytesOfFile (join ({ slice (axe, 0, 9), { axe.back() } })),
          "The preset is incomplete (10 of 18 messages)", 0 },
        { "Mixed models.syx", bytesOfFile (join ({ slice (axe, 0, 5), slice (fm9, 1, 9), { axe.back() } })),
          "Messages for two unit models", 0 },
        { "FM9 footer.syx", bytesOfFile (join ({ slice (axe, 0, 17), { fm9.back() } })), "Messages for two unit models",
          0 },
        { "Bad checksum.syx", withByte (axeFile, thirdEnd - 2, (juce::uint8) (axeFile[thirdEnd - 2] ^ 0x01)),
          "Message 3 of 18 is damaged", 0 },
        { "Damaged data.syx", withByte (axeFile, thirdEnd - 100, (juce::uint8) (axeFile[thirdEnd - 100] ^ 0x20)),
          "Message 3 of 18 is damaged", 0 },
        { "Status byte inside.syx", withByte (axeFile, thirdEnd - 100, 0x90), "The file is damaged", 0 },
        { "Header and footer.syx", bytesOfFile ({ axe.front(), axe.back() }), "The preset is incomplete (2 of 18 messages)", 0 },
        { "Cut short then whole.syx", bytesOfFile (join ({ slice (axe, 0, 6), axe })),
          "The messages are out of order", 0 },
        { "Two whole.syx", bytesOfFile (join ({ fm9, fm9 })), "The messages are out of order", 0 },
        { "Cut short.syx", cutShort, "The file is damaged", 0 },
        { "No footer.syx", bytesOfFile (slice (axe, 0, 17)), "The preset is incomplete (17 of 18 messages)", 0 },
        { "Pipe.syx", {}, pipeRefusal, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto file = folder.getChildFile (c.file);
        std::optional<Pipe> pipe;

        // An empty byte list marks the pipe case: a pipe is made in place of a file.
        if (c.bytes.empty())
        {
            pipe.emplace (file);
            ASSERT_TRUE (pipe->created);
            file = pipe->file;
        }
        else
        {
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        }

        // Each case starts from the same stored preset, so a refusal can be checked against it.
        processor.link.restorePreset (kept, juce::String ("Kept"), false);

        bool blocked = false;
        // The pipe is passed along so importWithin can free a reader that blocks on it.
        EXPECT_EQ (importWithin (processor.link, file, pipe ? &*pipe : nullptr, blocked), c.error);
        EXPECT_FALSE (blocked) << "the import waited on the file";

        const auto preset = processor.link.getPreset();

        // An empty expected error means the import should succeed.
        if (*c.error == 0)
        {
            EXPECT_EQ (preset.messages.size(), c.messages);
            // An imported preset takes its name from the file name, without the extension.
            EXPECT_EQ (preset.name, file.getFileNameWithoutExtension());
        }
        else
        {
            EXPECT_TRUE (SimulatedUnit::bytesOfAll (preset.messages) == SimulatedUnit::bytesOfAll (kept))
                << "a refused file replaced the stored preset";
            EXPECT_EQ (preset.name, "Kept");
        }
    }
}

TEST (PresetFiles, ADeviceNamedLikeAPresetIsNotRead)
{
    Rig rig;
    const auto folder = rig.folder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());

#if JUCE_WINDOWS
    // Windows takes NUL with any extension, in any folder, for its null device.
    const auto device = folder.getChildFile ("NUL.syx");
#else
    const auto device = folder.getChildFile ("Null.syx");
    // A .syx name that links to /dev/null; the import must refuse it before reading anything.
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (device, true));
#endif

    bool blocked = false;
    EXPECT_EQ (importWithin (processor.link, device, nullptr, blocked), "Not a regular file");
    EXPECT_FALSE (blocked);
}

// By these cases, .syx is added unless the name already ends in it in any letter case. "v1." loses
// its trailing dot, and a bare "syx" still gets the extension.
TEST (PresetFiles, AnExportGoesToTheChosenNameWithSyxAddedWhenItLacksIt)
{
    const auto folder = juce::File ("/presets");
    const std::pair<const char*, const char*> cases[] {
        { "Lead v1.2", "Lead v1.2.syx" }, { "Lead", "Lead.syx" },     { "Lead.syx", "Lead.syx" },
        { "Lead.SYX", "Lead.SYX" },       { "Lead.Syx", "Lead.Syx" }, { "Lead.syx.bak", "Lead.syx.bak.syx" },
        { "Lead.txt", "Lead.txt.syx" },   { "v1.", "v1.syx" },        { "syx", "syx.syx" },
    };

    for (const auto& [chosen, written] : cases)
        EXPECT_EQ (PresetFiles::exportTargetFor (folder.getChildFile (chosen)), folder.getChildFile (written))
            << chosen;
}

// Windows takes these names, with any extension, for its devices: a preset written
// there would be lost. Every system gives them the same safe name, so a file made on
// one opens on the others. Windows also drops trailing dots and spaces.
TEST (PresetFiles, NamesWindowsCannotUseGetASafeNameOnEverySystem)
{
    const auto folder = juce::File ("/presets");
    // Traces: "PRN." loses the dot and then gets the underscore, giving "PRN_.syx". "..." is left
    // with nothing, so it becomes "Preset.syx". " NUL.syx" starts with a space, so it is not a
    // device name.
    const std::pair<juce::String, juce::String> chosenCases[] {
        { "CON", "CON_.syx" },
        { "con.syx", "con_.syx" },
        { "Nul.txt", "Nul_.txt.syx" },
        { "PRN.", "PRN_.syx" },
        { "AUX ", "AUX_.syx" },
        { "NUL .syx", "NUL_ .syx" },
        { "aux.tar.syx", "aux_.tar.syx" },
        { "COM1", "COM1_.syx" },
        { "lpt9.syx", "lpt9_.syx" },
        { "COM0.syx", "COM0_.syx" },
        { "CONIN$", "CONIN$_.syx" },
        { juce::String::fromUTF8 ("COM\xc2\xb9"), juce::String::fromUTF8 ("COM\xc2\xb9_.syx") },
        { "Lead. ", "Lead.syx" },
        { "Lead.syx.", "Lead.syx" },
        { "Lead.syx ", "Lead.syx" },
        { "...", "Preset.syx" },
        // Names that only look like them are left as they are.
        { "COM10", "COM10.syx" },
        { "CONSOLE.syx", "CONSOLE.syx" },
        { "Con Crunch", "Con Crunch.syx" },
        { "NULL.syx", "NULL.syx" },
        { "LPT", "LPT.syx" },
        { " NUL.syx", " NUL.syx" },
    };

    for (const auto& [chosen, written] : chosenCases)
        EXPECT_EQ (PresetFiles::exportTargetFor (folder.getChildFile (chosen)).getFileName(), written) << chosen;

    // The name the save dialog offers and a dragged-out file take, from the preset's.
    const std::pair<juce::String, juce::String> presetCases[] {
        { "CON", "CON_.syx" },     { "Aux.", "Aux_.syx" },   { "lpt1 ", "lpt1_.syx" },
        { "nul.2", "nul_.2.syx" }, { "Clean", "Clean.syx" }, { "Com 1", "Com 1.syx" },
    };

    // fileNameFor applies the same renaming to a preset's name, as in "nul.2" giving "nul_.2.syx".
    for (const auto& [presetName, fileName] : presetCases)
        EXPECT_EQ (PresetFiles::fileNameFor (presetName), fileName) << presetName;
}

// Replacing the link itself would leave the linked file as it was, or empty.
TEST (PresetFiles, AnExportOntoALinkWritesThroughToTheLinkedFile)
{
    Rig rig;
    const auto folder = rig.folder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Linked");
    processor.link.restorePreset (preset, juce::String ("Linked"), false);
    const auto written = SyxFile::write (preset);

    const auto elsewhere = folder.getChildFile ("Library");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto target = elsewhere.getChildFile ("Target.syx");

    struct Case
    {
        const char* description;
        std::vector<std::pair<const char*, juce::String>> links; // name, what it points at
        bool targetExists;
    };

    const Case cases[] {
        { "an absolute link", { { "Absolute.syx", target.getFullPathName() } }, true },
        { "a relative link", { { "Relative.syx", "Library/Target.syx" } }, true },
        { "a link to a link", { { "Inner.syx", target.getFullPathName() }, { "Outer.syx", "Inner.syx" } }, true },
        { "a link to a file not there yet", { { "Dangling.syx", target.getFullPathName() } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The target is deleted first, so the dangling case really starts with nothing there.
        target.deleteFile();

        // Old contents are written so the check below can see that they were replaced.
        if (c.targetExists)
            ASSERT_TRUE (target.replaceWithText ("old contents"));

        juce::File link;

        // The links are made in the order listed, so after the loop link is the last one: the
        // outer link in the chained case.
        for (const auto& [name, pointsAt] : c.links)
        {
            link = folder.getChildFile (name);

            // GTEST_SKIP here ends the whole test, not just this case.
            if (! juce::File::createSymbolicLink (link, pointsAt, true) || ! link.isSymbolicLink())
                GTEST_SKIP() << "this system makes no symbolic links here";
        }

        // The export must write through the link: the link stays a link and the target holds
        // exactly the written bytes.
        ASSERT_TRUE (PresetFiles::exportTo (processor.link, link));
        EXPECT_TRUE (link.isSymbolicLink()) << "the link was replaced by a file";

        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.loadFileAsData (bytes));
        EXPECT_EQ (bytes, written);
    }
}

TEST (PresetFiles, WhatIsNotThereOrIsAFolderIsNamedForWhatItIs)
{
    Rig rig;
    const auto folder = rig.folder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    BasaltProcessor processor (rig.unit->makePorts());
    const auto kept = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Kept");
    processor.link.restorePreset (kept, juce::String ("Kept"), false);
    // A folder whose name ends in .syx, which the import must name as a folder and not as a
    // missing file.
    ASSERT_TRUE (folder.getChildFile ("Folder.syx").createDirectory());

    const std::pair<juce::String, juce::String> cases[] {
        { "Missing.syx", "No such file" },
        { "Folder.syx", "A folder, not a file" },
    };

    for (const auto& [name, error] : cases)
    {
        // Each refusal gives its own message, and the stored preset and name stay as they were.
        EXPECT_EQ (PresetFiles::importFrom (processor.link, folder.getChildFile (name)), error) << name;
        EXPECT_EQ (SimulatedUnit::bytesOfAll (processor.link.getPreset().messages), SimulatedUnit::bytesOfAll (kept));
        EXPECT_EQ (processor.link.getPreset().name, "Kept");
    }
}
} // namespace
