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

    if (report.askedTogether > 1)
        return "Release on load: " + juce::String (report.askedTogether) + " Snapwells asked for it; none sent.";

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
} // namespace TransferNotices
