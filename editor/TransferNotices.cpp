/*
 * Turns the device link's catch and release reports, and the release-on-load outcome, into the
 * one-line notices the name display shows, with an empty string where there is nothing to tell.
 * Each describe picks its wording from the outcome or from the first failing check, fills in
 * counts and model names, and ends a failed Catch with the note that the previous preset is kept.
 */
#include "editor/TransferNotices.h"

#include "device/SysEx.h"

namespace TransferNotices
{
namespace
{
// Any byte other than fm9Model is named as the Axe-Fx III.
juce::String modelName (juce::uint8 modelByte)
{
    return modelByte == SysEx::fm9Model ? "FM9" : "Axe-Fx III";
}

// Three faults get their own wording with counts; the rest fall through to WholeDump's own
// description.
juce::String describeNotWhole (const WholeDump::Verdict& dump)
{
    const auto kept = juce::String (". Previous preset kept.");

    switch (dump.fault)
    {
    case WholeDump::Fault::missingMessages:
        // With 12 of 18 received: "Incomplete Catch: 12 of 18 messages. Previous preset kept."
        return "Incomplete Catch: " + juce::String (dump.received) + " of " + juce::String (dump.expected)
               + " messages" + kept;
    case WholeDump::Fault::damaged:
        // at counts from zero, so at 3 reads "message 4 of 18".
        return "Incomplete Catch: message " + juce::String (dump.at + 1) + " of " + juce::String (dump.expected)
               + " damaged" + kept;
    case WholeDump::Fault::unexpectedCount:
        // More than the model sends, twice over: most likely firmware this version does not know.
        return "Not caught: the unit's preset has " + juce::String (dump.received) + " messages, not "
               + juce::String (dump.expected) + kept;
    case WholeDump::Fault::none:
    case WholeDump::Fault::empty:
    case WholeDump::Fault::notAUnitPreset:
    case WholeDump::Fault::otherModel:
    case WholeDump::Fault::outOfOrder:
        break;
    }

    return "Not caught: " + WholeDump::describe (dump) + kept;
}
} // namespace

juce::String describe (const DeviceLink::CatchReport& report)
{
    using Outcome = DeviceLink::CatchOutcome;

    switch (report.outcome)
    {
    case Outcome::abandoned:
        return "Incomplete Catch: the unit stopped after " + juce::String (report.dump.received) + " of "
               + juce::String (report.dump.expected) + " messages. Previous preset kept.";
    case Outcome::incomplete:
        return describeNotWhole (report.dump);
    case Outcome::unitGone:
        return "Unit gone during Catch. Previous preset kept.";
    case Outcome::noOutput:
        return "No unit to catch from.";
    case Outcome::committed:
        // A plain successful Catch says nothing.
        return report.waitedForAnotherInstance ? "Caught after another Snapwell finished." : juce::String();
    case Outcome::none:
    case Outcome::interrupted:
        return {};
    }

    // Reached only by a value outside the listed enumerators.
    return {};
}

juce::String describe (const DeviceLink::ReleaseReport& report)
{
    const auto counts = juce::String (report.acknowledged) + " of " + juce::String (report.total);

    // The checks run in order and the first that applies gives the notice: a preset that is not
    // whole, then the wrong model, then no unit, then a unit lost midway, then missing
    // confirmations.
    if (report.notWhole.has_value())
        return "Not released: " + WholeDump::describe (*report.notWhole) + ".";

    if (report.wrongModel.has_value())
        return "Not released: this preset is for an " + modelName (report.wrongModel->first) + ", the unit is an "
               + modelName (report.wrongModel->second) + ".";

    if (! report.ran)
        return "Release failed: no unit to send to.";

    if (report.unitGone)
        return "Unit gone during Release: " + counts + " confirmed.";

    // For example, 17 confirmed of 18 reads "Release: unit confirmed only 17 of 18 messages."
    if (! report.isComplete())
        return "Release: unit confirmed only " + counts + " messages.";

    return report.waitedForAnotherInstance ? "Released after another Snapwell finished." : juce::String();
}

juce::String describe (const ReleaseOnLoad::Outcome& outcome)
{
    using Kind = ReleaseOnLoad::Outcome::Kind;
    // Without a known model both phrases read "the unit"; with one, this gives "the FM9" and the
    // next gives "an FM9".
    const auto model = outcome.model.has_value() ? "the " + modelName (*outcome.model) : juce::String ("the unit");
    const auto anyOf = outcome.model.has_value() ? "an " + modelName (*outcome.model) : juce::String ("the unit");

    switch (outcome.kind)
    {
    case Kind::opening:
        return "Release on load: waiting for the project to finish opening.";
    case Kind::waitingForUnit:
        return "Release on load: waiting for " + anyOf + " to connect.";
    case Kind::otherModel:
        // Names the model asked for and the model actually connected, which is taken from
        // unitModel.
        return "Release on load: waiting for " + anyOf + "; the unit here is an " + modelName (outcome.unitModel) + ".";
    case Kind::released:
        return "Released on load to " + model + ".";
    case Kind::askedTogether:
        // asked is the number of instances that asked for the same unit at once.
        return "Release on load: " + juce::String (outcome.asked) + " Snapwells asked for " + model + "; none sent.";
    case Kind::addedAfterOpening:
        return "Release on load: not sent, this Snapwell came after the project opened.";
    case Kind::none:
        return {};
    }

    return {};
}
} // namespace TransferNotices
