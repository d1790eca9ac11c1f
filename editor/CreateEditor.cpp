// The processor's editor factory lives with the editor, so the processor's own
// files never include the editor's.

#include "editor/WrappedRasterAudioProcessorEditor.h"
#include "plugin/BasaltProcessor.h"

juce::AudioProcessorEditor* BasaltProcessor::createEditor()
{
    return new WrappedRasterAudioProcessorEditor (*this);
}
