/*
 * Serves MIDI input and output port lists, set by the test, through IMidiPortDirectory, and counts
 * how often inputs were listed.
 */
#pragma once

#include "linux/IMidiPortDirectory.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tnv::test
{
/** A port directory whose input and output lists the test sets (state shared with the test). */
class FakePortDirectory : public IMidiPortDirectory
{
public:
    struct State
    {
        std::mutex mutex;
        std::vector<Port> inputs;
        std::vector<Port> outputs;
        // Counts ListInputs calls only; ListOutputs leaves it unchanged.
        int listings = 0;
    };

    // Usb builds a port with its first field true plus the ids and an optional identifier; Other
    // builds a default port.
    static Port Usb (unsigned short vid, unsigned short pid, std::string identifier = {}) { return { true, vid, pid, std::move (identifier) }; }
    static Port Other() { return {}; }

    explicit FakePortDirectory (std::shared_ptr<State> s) : state (std::move (s)) {}

    std::vector<Port> ListInputs() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        ++state->listings;
        // Returns a copy, so the test may change the lists while the caller uses what it got.
        return state->inputs;
    }

    std::vector<Port> ListOutputs() override
    {
        std::lock_guard<std::mutex> lock (state->mutex);
        return state->outputs;
    }

private:
    std::shared_ptr<State> state;
};
} // namespace tnv::test
