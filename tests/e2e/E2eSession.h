#pragma once

// An end-to-end session: the real program on an X server of its own, on a private copy of the
// sample data and the simulated MIDI service, driven with xdotool at positions that the
// program's own control channel reports, with a screenshot after every step.
// GoogleTest and the framework go before the X headers, whose macros clash with their names.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "support/ProgramControl.h"
#include "support/ProgramRun.h"
#include "support/ProgramWindows.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tnv::test::e2e
{
/** Generous limits for a loaded CI machine; nothing here measures speed. */
inline constexpr auto kStepTimeout = std::chrono::seconds (15);
/** How long a screenshot waits for the screen to hold still. */
inline constexpr auto kStillTimeout = std::chrono::seconds (5);

/** A virtual X server on a display number it chooses itself, stopped with the object. */
class XServer
{
public:
    XServer() = default;
    ~XServer();
    XServer (const XServer&) = delete;
    XServer& operator= (const XServer&) = delete;

    /** Starts the server; false with a reason when it does not come up. */
    ::testing::AssertionResult Start();
    /** ":<number>", or empty before a successful start. */
    const std::string& GetName() const { return name; }

private:
    pid_t pid = 0;
    std::string name;
};

/** The program started for one session, its control channel, its screenshots and its X server. */
class Session
{
public:
    /** `sessionName` names the screenshot folder; `devices` are the simulated devices plugged in. */
    Session (const std::string& sessionName, const std::string& devices);
    ~Session();

    /** Starts the X server and the program and waits for its main window and its channel. */
    ::testing::AssertionResult Start();

    //==============================================================================
    /** Sends a command line and waits for its answer. */
    std::optional<juce::var> Ask (const juce::String& command);
    std::optional<Layout> GetLayout();
    /** The simulated devices' state. */
    std::optional<juce::var> GetState();
    /** Runs a command of the simulated service and returns its reply text. */
    std::optional<juce::String> Simulate (const juce::String& words);

    /** Asks for the layout until the condition holds (that layout) or the time is up (none). */
    std::optional<Layout> WaitForLayout (const std::function<bool (const Layout&)>& condition,
                                         std::chrono::milliseconds timeout = kStepTimeout);
    /** Asks for the state until the condition holds or the time is up. */
    std::optional<juce::var> WaitForState (const std::function<bool (const juce::var&)>& condition,
                                           std::chrono::milliseconds timeout = kStepTimeout);
    /** Waits until the log holds that text (after `from` characters); its position or -1. */
    int WaitForLog (const juce::String& text, int from = 0, std::chrono::milliseconds timeout = kStepTimeout);
    juce::String Log() const;

    //==============================================================================
    /** Mouse and keyboard through xdotool; false when xdotool fails. */
    bool Click (juce::Point<int> at);
    bool Wheel (juce::Point<int> at, int notchesUp);
    bool Drag (juce::Point<int> from, juce::Point<int> to);
    bool Key (const juce::String& keys);
    /** Types text as keystrokes into the focused component. */
    bool Type (const juce::String& text);

    /** Saves a screenshot of the whole screen as NN-<step>.png in the session's folder, once
        two captures in a row are the same (or, past kStillTimeout, the last one), and writes a
        line about it to the test's output and to the folder's shots.log. */
    void Shot (const juce::String& step);

    /** Closes the program with a close request; its exit code, -1 on time-out. With
        `discardChanges`, an "Unsaved Modifications" question is answered "Close without saving". */
    int Close (bool discardChanges = true);
    /** Asks the program to close, repeating the request as Close does, until it shows the
        "Unsaved Modifications" question (true) or exits or the time is up (false). */
    bool AskToCloseUntilQuestion();
    /** Waits for the program to exit after a close that was answered; its exit code, -1 on
        time-out. */
    int WaitForExit();

    /** The program's private copy of the sample data (Resources, Templates, Firmware). */
    juce::File DataFolder() const { return temp.folder.getChildFile ("data"); }

    const juce::File& ShotFolder() const { return shots; }
    const std::string& GetDisplayName() const { return server.GetName(); }

    /** Sends a signal to the program, as `kill -<signal> <pid>` does; false when it cannot. */
    bool Signal (int signalNumber);

    /** Runs a tool with DISPLAY set to the session's server; its exit code. */
    int Run (const juce::StringArray& command, juce::String* output = nullptr);

private:
    void makeContactSheet();

    std::string sessionName, devices;
    TempFolder temp;
    XServer server;
    DisplayPtr display;
    juce::File shots;
    std::unique_ptr<ControlChannel> control;
    std::unique_ptr<ProgramRun> run;
    int shotCount = 0;
    bool closed = false;
};

/** One entry of a popup menu window as the `layout` answer shows it. */
struct MenuEntry
{
    juce::String text;
    bool heading = false;            ///< a section heading, not a choice
    const Widget* widget = nullptr;  ///< in the layout the entries were read from
};

/** The entries of a popup menu window, in order. */
std::vector<MenuEntry> MenuEntries (const WindowLayout& menu);

/** The session folder name for a device: letters and digits kept, the rest as "_". */
std::string SafeName (const std::string& text);

/** Whether the sample definition of that device lists the action ("store", "recall", "sync"). */
bool DeviceSupports (const juce::String& device, const juce::String& action);

} // namespace tnv::test::e2e
