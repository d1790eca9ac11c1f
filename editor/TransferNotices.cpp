#include "editor/TransferNotices.h"

#include "device/SysEx.h"

namespace TransferNotices
{
namespace
{
juce::String modelName (juce::uint8 modelByte)
{
    return modelByte == SysEx::fm9Model ? "FM9" : "Axe-Fx III";
}
} // namespace

juce::String describe (const DeviceLink::CatchReport& report)
{
    using Outcome = DeviceLink::CatchOutcome;

    switch (report.outcome)
    {
    case Outcome::abandoned:
        return "Catch incomplete: the unit stopped sending. Previous preset kept.";
    case Outcome::unitGone:
        return "Unit gone during Catch. Previous preset kept.";
    case Outcome::noOutput:
        return "No unit to catch from.";
    case Outcome::committed:
        return report.waitedForAnotherInstance ? "Caught after another Snapwell finished." : juce::String();
    case Outcome::none:
    case Outcome::interrupted:
        return {};
    }

    return {};
}

juce::String describe (const DeviceLink::ReleaseReport& report)
{
    const auto counts = juce::String (report.acknowledged) + " of " + juce::String (report.total);

    if (report.wrongModel.has_value())
        return "Not released: this preset is for an " + modelName (report.wrongModel->first) + ", the unit is an "
               + modelName (report.wrongModel->second) + ".";

    if (! report.ran)
        return "Release failed: no unit to send to.";

    if (report.unitGone)
        return "Unit gone during Release: " + counts + " confirmed.";

    if (! report.isComplete())
        return "Release: unit confirmed only " + counts + " messages.";

    return report.waitedForAnotherInstance ? "Released after another Snapwell finished." : juce::String();
}

juce::String describe (const ReleaseOnLoad::Outcome& outcome)
{
    using Kind = ReleaseOnLoad::Outcome::Kind;
    const auto model = outcome.model.has_value() ? "the " + modelName (*outcome.model) : juce::String ("the unit");
    const auto anyOf = outcome.model.has_value() ? "an " + modelName (*outcome.model) : juce::String ("the unit");

    switch (outcome.kind)
    {
    case Kind::opening:
        return "Release on load: waiting for the project to finish opening.";
    case Kind::waitingForUnit:
        return "Release on load: waiting for " + anyOf + " to connect.";
    case Kind::otherModel:
        return "Release on load: waiting for " + anyOf + "; the unit here is an " + modelName (outcome.unitModel) + ".";
    case Kind::released:
        return "Released on load to " + model + ".";
    case Kind::askedTogether:
        return "Release on load: " + juce::String (outcome.asked) + " Snapwells asked for " + model + "; none sent.";
    case Kind::addedAfterOpening:
        return "Release on load: not sent, this Snapwell came after the project opened.";
    case Kind::none:
        return {};
    }

    return {};
}
} // namespace TransferNotices
