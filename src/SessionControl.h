#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace tnv
{
/** A control channel for end-to-end test sessions, present only while the program runs on the
    simulated MIDI service and the environment variable TANDREL_SESSION_CONTROL names an
    existing folder.

    A thread of its own reads `<folder>/commands` (a named pipe the test creates), one command a
    line. Each command runs on the message thread and answers into `<folder>/answer-<n>.json`,
    n counting the commands from 1; the answer is written to a temporary file first and renamed,
    so a reader never sees half of it. Commands:
    - `layout`: every showing component of every top-level window, with its screen rectangle
      and what it shows (button, label, combo box and tab texts, values of the field editors,
      the definition ids of the picture's controls);
    - `state`: the simulated service's devices and what they hold;
    - `sim <words...>`: a command for the simulated service, answered with its reply text.
    Anything else is answered with an error. Unavailable on Windows. */
class SessionControl
{
public:
    /** The control channel when the environment asks for it and the simulated service runs,
        otherwise null. Call on the message thread after the main window exists. */
    static std::unique_ptr<SessionControl> StartFromEnvironment();

    explicit SessionControl (const juce::File& folder);
    /** Stops the reader thread; answers still queued for the message thread are dropped. */
    ~SessionControl();

    /** False when the command pipe could not be opened. */
    bool IsListening() const;

    /** Runs one command line and returns its answer (message thread). */
    static juce::var RunCommand (const juce::String& line);
    /** The `layout` answer. */
    static juce::var DescribeLayout();
    /** The `state` answer. */
    static juce::var DescribeSimulatedState();

private:
    class Reader;
    void answer (int number, const juce::String& line);

    juce::File folder;
    std::unique_ptr<Reader> reader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SessionControl)
    JUCE_DECLARE_NON_COPYABLE (SessionControl)
};
} // namespace tnv
