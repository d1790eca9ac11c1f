#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

/** Turns every failed JUCE assertion into a failure of the run.

    In a build with JUCE's debug checks and JUCE_LOG_ASSERTIONS, each failed jassert
    (and the leak detector's report at exit) is written to the current logger as
    "JUCE Assertion failure in <file>:<line>". This logger hands such a line to the
    given handler and passes every other line on to standard error. In other builds
    assertions compile to nothing and the logger only passes lines on. */
class FailOnJuceAssertion final : public juce::Logger
{
public:
    using Handler = std::function<void (const juce::String& assertion)>;

    /** Installs the logger for the rest of the process. It is never deleted, so it is
        still there for the leak detector's report after main returns. */
    static void install (Handler handlerToUse)
    {
        static auto* logger = new FailOnJuceAssertion (std::move (handlerToUse));
        juce::Logger::setCurrentLogger (logger);
    }

    /** For a failure outside any test: report and end the process with an error. */
    static void abortWithReport (const juce::String& assertion)
    {
        std::fprintf (stderr, "%s\n", assertion.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }

private:
    explicit FailOnJuceAssertion (Handler h) : handler (std::move (h)) {}

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            handler (message);
        else
            std::fprintf (stderr, "%s\n", message.toRawUTF8());
    }

    Handler handler;
};
