/*
 * Builds the one parameter, a float from 0 to 1 in steps of 0.01, starting at 1.
 */
#include "plugin/Parameters.h"

namespace Parameters
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    return { std::make_unique<juce::AudioParameterFloat> (mode, "Mode",
                                                          juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 1.0f) };
}
} // namespace Parameters
