// A stand-in for an Axe-Fx III or FM9 on this computer's MIDI: try the plug-in
// with no unit on the desk. Prints one line per message heard or sent; reads
// commands from standard input ("preset <number> <name>", "unplug", "quit").

#include "VirtualUnit.h"

#include <iostream>
#include <mutex>
#include <string>

namespace
{
// Printed for --help and after a parse error.
const char* usage = R"(SnapwellVirtualUnit: appears on the MIDI system as an Axe-Fx III or FM9.

Options:
  --model axe-fx-iii|fm9     the unit (default axe-fx-iii)
  --preset NAME              the current preset's name (default "Snapwell Test")
  --number N                 the current preset's number (default 1)
  --ports usb|in-out         port names: "<unit> MIDI 1" both ways, as Linux names a
                             USB unit's port (default), or "<unit> MIDI In"/"MIDI Out"
  --port-name NAME           both ports named NAME instead
Faults:
  --silent                   answers nothing
  --late MS                  every answer leaves MS milliseconds late
  --no-last-message          preset dumps stop short of their last message
  --no-acks                  preset messages sent to it go unacknowledged
  --vanish-after N           the ports disappear when the Nth further preset message arrives
Commands on standard input, once running:
  preset <number> <name>     select another preset
  unplug                     take the ports away
  quit
)";

// Log lines come from the framework's input thread and the unit's thread as well as from main, so
// this lock keeps each printed line whole.
std::mutex printLock;

void print (const juce::String& line)
{
    const std::lock_guard<std::mutex> sl (printLock);
    std::cout << juce::Time::getCurrentTime().formatted ("%H:%M:%S").toStdString() << "  " << line << std::endl;
}

// Stops at the first error and leaves its message in error; options keeps whatever was set before
// that point. Numbers go through getIntValue, so "--late abc" gives a delay of 0.
bool parse (const juce::ArgumentList& args, VirtualUnit::Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i].text;
        // Takes the next argument as this option's value by advancing i, so the loop skips it;
        // when no argument is left it sets error and returns an empty string.
        auto value = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return {};
            }

            return args[++i].text;
        };

        if (arg == "--model")
        {
            const auto m = value().toLowerCase();
            // The value was lowercased, so "FM9" and "Axe-Fx-III" are accepted as well.
            if (m == "fm9" || m == "fm-9")
                options.model = UnitProtocol::Model::fm9;
            else if (m == "axe-fx-iii" || m == "axefx3" || m == "axe-fx3")
                options.model = UnitProtocol::Model::axeFxIII;
            else
                error = "unknown model: " + m;
        }
        else if (arg == "--preset")
            options.presetName = value();
        else if (arg == "--number")
            options.presetNumber = value().getIntValue();
        else if (arg == "--ports")
        {
            const auto p = value();
            if (p == "usb")
                options.naming = VirtualUnit::PortNaming::usbDevice;
            else if (p == "in-out")
                options.naming = VirtualUnit::PortNaming::inAndOut;
            else
                error = "unknown port naming: " + p;
        }
        else if (arg == "--port-name")
            options.portNameOverride = value();
        else if (arg == "--silent")
            options.silent = true;
        else if (arg == "--late")
            options.replyDelay = std::chrono::milliseconds (value().getIntValue());
        else if (arg == "--no-last-message")
            options.dropLastPresetMessage = true;
        else if (arg == "--no-acks")
            options.noAcknowledgements = true;
        else if (arg == "--vanish-after")
            options.vanishAfterPresetMessages = value().getIntValue();
        else
            error = "unknown option: " + arg;

        if (error.isNotEmpty())
            return false;
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);

    // Checked before parsing, so --help works even alongside options that would fail.
    if (args.containsOption ("--help|-h"))
    {
        std::cout << usage;
        return 0;
    }

    VirtualUnit::Options options;
    juce::String error;

    // Exit codes: 2 for bad arguments, 1 when no ports can be made, 0 otherwise.
    if (! parse (args, options, error))
    {
        std::cerr << error << "\n\n" << usage;
        return 2;
    }

    // Set before construction, because the unit keeps its own copy of the options.
    options.log = print;
    VirtualUnit unit (options);

    if (! unit.isPlugged())
    {
        std::cerr << "No MIDI system to make ports on (on Linux: is the ALSA sequencer, /dev/snd/seq, there?)\n";
        return 1;
    }

    // Read under the unit's lock, since the input thread may be using the protocol at the same
    // time.
    unit.withProtocol (
        [&] (UnitProtocol& p)
        {
            print ((p.getModel() == UnitProtocol::Model::fm9 ? "FM9" : "Axe-Fx III")
                   + juce::String (" ready: hears on \"") + unit.getListeningPortName() + "\", sends on \""
                   + unit.getSendingPortName() + "\"; preset " + juce::String (p.getPresetNumber()) + " \""
                   + p.getPresetName() + "\", " + juce::String (p.getMessagesPerPreset()) + " messages");
            return 0;
        });

    bool quit = false;

    // Ends on "quit" or at the end of standard input; "unplug" leaves the loop running, but the
    // ports do not come back.
    for (std::string line; ! quit && std::getline (std::cin, line);)
    {
        const auto command = juce::String (line).trim();

        if (command == "quit")
            quit = true;

        else if (command == "unplug")
        {
            unit.unplug();
        }
        else if (command.startsWith ("preset "))
        {
            // For "preset 5 Clean Lead", rest is "5 Clean Lead", number 5 and name "Clean Lead";
            // "preset 5" gives an empty name, and a bare "preset" fails startsWith and gets the
            // command list.
            const auto rest = command.fromFirstOccurrenceOf ("preset ", false, false).trim();
            const auto number = rest.upToFirstOccurrenceOf (" ", false, false).getIntValue();
            const auto name = rest.fromFirstOccurrenceOf (" ", false, false).trim();
            // Loaded under the lock, so no answer is built from a half-replaced preset.
            unit.withProtocol (
                [&] (UnitProtocol& p)
                {
                    p.loadPreset (number, name);
                    return 0;
                });
            print ("preset " + juce::String (number) + " \"" + name + "\" selected");
        }
        else if (command.isNotEmpty())
        {
            print ("commands: preset <number> <name>, unplug, quit");
        }
    }

    // Started with no terminal (in the background): run until a signal ends it.
    while (! quit)
        juce::Thread::sleep (1000);

    // After quit the sleep loop is skipped, and returning destroys unit, which unplugs and joins
    // its thread.
    return 0;
}
