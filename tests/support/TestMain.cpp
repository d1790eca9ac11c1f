#include "support/FailOnJuceAssertion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The test runner's main thread is the message thread, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // A JUCE assertion fails the test that set it off, on whatever thread it fires;
    // outside any test (the leak detector at exit) it fails the whole run.
    FailOnJuceAssertion::install (
        [] (const juce::String& assertion)
        {
            if (testing::UnitTest::GetInstance()->current_test_info() != nullptr)
                ADD_FAILURE() << assertion;
            else
                FailOnJuceAssertion::abortWithReport (assertion);
        });

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
