/*
 * Fills a PanelReadout by copying what the processor and its device link hold at the moment of the
 * call, one value after another, so each timer tick of the panel draws from one set of values.
 */
#include "editor/PanelReadout.h"

#include "device/SysEx.h"
#include "plugin/BasaltProcessor.h"

PanelReadout PanelReadout::read (const BasaltProcessor& processor)
{
    const auto& link = processor.link;

    PanelReadout r;
    r.connected = link.isConnected();
    r.presetName = link.presetName.toString();
    r.storedMessages = link.storedMessages.size();
    r.capturedMessages = link.getCapturedMessageCount();
    // The expected count follows the model byte the link reports, so the catch bar's end moves
    // with the connected model.
    r.expectedMessages = SysEx::expectedPresetMessages (link.modelByte.load());
    r.capturing = link.capturing.load();
    // Read before the progress: a release seen as over has written its last progress.
    r.releasing = link.isReleasing();
    r.releaseProgress = link.releaseProgress.load();
    r.releaseOnLoad = processor.releaseOnLoad.load();
    r.keepsUnreadableState = processor.keepsUnreadableState();
    r.lastCatch = link.getLastCatch();
    r.lastRelease = link.getLastRelease();
    r.releaseOnLoadOutcome = link.getReleaseOnLoadOutcome();
    return r;
}
