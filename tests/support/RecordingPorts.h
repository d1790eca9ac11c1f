/*
 * A MidiPorts with nothing behind it: it lists no ports, opens nothing and reports every input as
 * disabled, while each call bumps one counter in a shared Calls object. The test keeps its own
 * shared_ptr to that object, so the counts can still be read after the processor that owns these
 * ports is gone.
 */
#pragma once

#include "device/MidiPorts.h"

#include <atomic>

/** Ports with nothing attached that count every call made on them, to show when
    the processor touches the system's MIDI and when it does not. */
class RecordingPorts final : public MidiPorts
{
public:
    struct Calls
    {
        /* The four input-side calls (isInputEnabled, setInputEnabled, addInputCallback and
           removeInputCallback) all count into inputCalls. */
        std::atomic<int> listOutputs { 0 }, listInputs { 0 }, openOutput { 0 }, inputCalls { 0 };

        int total() const { return listOutputs + listInputs + openOutput + inputCalls; }
    };

    /* The Calls object is shared, so several RecordingPorts can count into one record. */
    explicit RecordingPorts (std::shared_ptr<Calls> callsToRecordInto) : calls (std::move (callsToRecordInto)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        ++calls->listOutputs;
        return {};
    }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
    {
        ++calls->listInputs;
        return {};
    }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override
    {
        ++calls->openOutput;
        /* Opening always fails, so no output port is ever produced. */
        return nullptr;
    }
    bool isInputEnabled (const juce::String&) override
    {
        ++calls->inputCalls;
        return false;
    }
    void setInputEnabled (const juce::String&, bool) override { ++calls->inputCalls; }
    void addInputCallback (const juce::String&, juce::MidiInputCallback*) override { ++calls->inputCalls; }
    void removeInputCallback (const juce::String&, juce::MidiInputCallback*) override { ++calls->inputCalls; }

private:
    std::shared_ptr<Calls> calls;
};
