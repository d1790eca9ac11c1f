#include "editor/PanelReadout.h"

#include "plugin/BasaltProcessor.h"

PanelReadout PanelReadout::read (const BasaltProcessor& processor)
{
    return { processor.link.isConnected(), processor.link.presetName.toString() };
}
