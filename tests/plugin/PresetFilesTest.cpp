// A preset out to a .syx file and into another instance: the same bytes, and the
// same release on the unit. A bad file changes nothing.

#include "device/SyxFile.h"
#include "plugin/BasaltProcessor.h"
#include "plugin/PresetFiles.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using Model = SimulatedUnit::Model;

struct Rig
{
    Rig() : unit (SimulatedUnit::create (Model::axeFxIII))
    {
        unit->addOutput ("Axe-Fx III MIDI Out");
        unit->addInput ("Axe-Fx III MIDI In");
    }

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
    ASSERT_TRUE (waitUntil ([&] { return first->link.getLastCatch().serial == 1; }, 10s));

    const auto file = rig.folder.getFile().getChildFile (SyxFile::fileNameFor (first->link.getPreset().name));
    ASSERT_TRUE (PresetFiles::exportTo (first->link, file));
    EXPECT_EQ (file.getFileName(), "Shared Preset.syx");
    first.reset();

    // Another instance takes the file in: nothing goes to the unit until Release.
    rig.unit->loadPreset (1, "Something Else");
    auto second = rig.connectedProcessor();
    rig.unit->clearRecords();

    EXPECT_EQ (PresetFiles::importFrom (second->link, file), "");
    EXPECT_EQ (SimulatedUnit::bytesOfAll (second->link.getPreset().messages), SimulatedUnit::bytesOfAll (original));
    EXPECT_EQ (second->link.getPreset().name, "Shared Preset");
    EXPECT_EQ (second->getProgramName (0), "Shared Preset");
    EXPECT_TRUE (rig.unit->getReceived().empty());

    ASSERT_TRUE (second->link.requestRelease());
    ASSERT_TRUE (waitUntil ([&] { return second->link.getLastRelease().serial == 1; }, 10s));
    ASSERT_TRUE (rig.unit->waitUntilIdle());
    EXPECT_TRUE (second->link.getLastRelease().isComplete());
    EXPECT_EQ (SimulatedUnit::bytesOfAll (rig.unit->getPresetMessages()), SimulatedUnit::bytesOfAll (original));

    // The imported preset is saved with the project like a caught one.
    juce::MemoryBlock state;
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
    EXPECT_FALSE (PresetFiles::exportTo (processor.link, target));
    EXPECT_FALSE (target.exists());

    const auto kept = SimulatedUnit::makePreset (Model::axeFxIII, 4, "Kept");
    processor.link.restorePreset (kept, juce::String ("Kept"), false);

    auto damaged = rig.folder.getFile().getChildFile ("Damaged.syx");
    const auto good = SyxFile::write (kept);
    ASSERT_TRUE (damaged.replaceWithData (good.getData(), good.getSize() - 5));

    auto huge = rig.folder.getFile().getChildFile ("Huge.syx");
    juce::MemoryBlock noise (2 << 20, true);
    ASSERT_TRUE (huge.replaceWithData (noise.getData(), noise.getSize()));

    for (const auto& file : { damaged, huge, rig.folder.getFile().getChildFile ("Missing.syx") })
    {
        SCOPED_TRACE (file.getFileName());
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
    EXPECT_EQ (processor.link.getPreset().name, juce::String::repeatedString ("x", 30));
}
} // namespace
