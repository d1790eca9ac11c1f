/*
 * Checks that a failed jassert becomes a nonfatal test failure whose message names this file, or
 * skips the test where JUCE's assertions are compiled out.
 */
#include "support/FailOnJuceAssertion.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace
{
TEST (FailOnJuceAssertion, AFailedAssertionFailsTheTest)
{
#if JUCE_DEBUG && JUCE_LOG_ASSERTIONS
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure in FailOnJuceAssertionTest.cpp");
#else
    GTEST_SKIP() << "JUCE's assertions are compiled out of this build";
#endif
}
} // namespace
