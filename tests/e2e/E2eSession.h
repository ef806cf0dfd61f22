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
    /** Picks a widget out of a layout; null while there is none. */
    using Finder = std::function<const Widget* (const Layout&)>;

    /** Waits until the widget that `find` picks can take a click, then clicks the middle of its
        visible part. It can once it shows, is enabled, no modal component holds it back, no
        other component covers that point, and on the X server its window is mapped where the
        program places it and is the top window at that point. A failure names the step and
        what stood in the way at the end, with the windows on the screen. `where` picks another
        point of the widget than its middle. */
    ::testing::AssertionResult ClickOn (const juce::String& step, const Finder& find,
                                        const std::function<juce::Point<int> (const Widget&)>& where = {});
    /** Sends keys (xdotool names) once the keyboard focus is where they go: the X server's input
        focus on a window of the program and, when `focused` is given, the widget it picks
        holding the program's keyboard focus. A failure names the step. */
    ::testing::AssertionResult KeysTo (const juce::String& step, const Finder& focused, const juce::String& keys);
    /** Types text as KeysTo sends keys. */
    ::testing::AssertionResult TypeInto (const juce::String& step, const Finder& focused, const juce::String& text);
    /** Moves the pointer to the middle of the widget once it could take a click there. */
    ::testing::AssertionResult PointAt (const juce::String& step, const Finder& find);
    /** Drags with the left button from the middle of the widget that `from` picks to the middle
        of the one `to` picks, once both could take a click there (see Drag). */
    ::testing::AssertionResult DragOnto (const juce::String& step, const Finder& from, const Finder& to);
    /** Points at the middle of the widget once it could take a click there and presses the left
        button; the button stays down until Release. */
    ::testing::AssertionResult PressOn (const juce::String& step, const Finder& find);
    /** Turns the wheel over the widget once it could take a click (notches up when positive). */
    ::testing::AssertionResult WheelOn (const juce::String& step, const Finder& find, int notchesUp);
    /** Waits for the effect of a step; a failure names the step that did not take and shows
        the windows on the screen. The layout that satisfied it is kept in `reached`. */
    ::testing::AssertionResult Await (const juce::String& step, const std::function<bool (const Layout&)>& done,
                                      std::optional<Layout>* reached = nullptr,
                                      std::chrono::milliseconds timeout = kStepTimeout);

    //==============================================================================
    /** Mouse and keyboard through xdotool; false when xdotool fails. */
    bool Click (juce::Point<int> at);
    bool Wheel (juce::Point<int> at, int notchesUp);
    /** Presses the left button at `from`, moves a few pixels towards `to` as a hand starts a
        drag, then through the middle of the way to `to`, and releases the button there. */
    bool Drag (juce::Point<int> from, juce::Point<int> to);
    /** Moves the pointer, whichever buttons are down. */
    bool MoveTo (juce::Point<int> at);
    /** Releases the left button where the pointer is. */
    bool Release();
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
    /** Asks the program to close, once, and waits until it shows the "Unsaved Modifications"
        question (true) or exits or the time is up (false). */
    bool AskToCloseUntilQuestion();
    /** Clicks a button of the "Unsaved Modifications" question once it can take the click. */
    ::testing::AssertionResult AnswerUnsavedModifications (const juce::String& button);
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
    /** Sends the main window one close request, as a window manager's close button does. */
    void requestCloseOnce();
    /** Why a click at that point of the widget would not reach it now; empty when it would. */
    juce::String whyNotClickable (const Layout& layout, const Widget& widget, juce::Point<int> at);
    /** Why keys would not reach the program's focused component now; empty when they would. */
    juce::String whyKeysGoElsewhere (const Layout& layout, const Widget* focused);
    /** Waits until `why` gives no reason, then sends the command; the failure names the step. */
    ::testing::AssertionResult whenReady (const juce::String& step, const std::function<juce::String (const Layout&)>& why,
                                          const std::function<bool()>& send);
    /** whenReady for the pointer: the widget that `find` picks can take a click at the point
        (`where`, else its middle) that `send` is given. */
    ::testing::AssertionResult whenPointable (const juce::String& step, const Finder& find,
                                              const std::function<juce::Point<int> (const Widget&)>& where,
                                              const std::function<bool (juce::Point<int>)>& send);
    /** whenReady for keys: they reach the program and the widget `focused` picks (if any) holds
        its keyboard focus. */
    ::testing::AssertionResult whenFocused (const juce::String& step, const Finder& focused, const std::function<bool()>& send);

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

/** An entry of an open menu (or sub-menu) by its text, or null. */
const Widget* MenuEntry (const Layout& layout, const juce::String& text);

/** Chooses an entry of an open menu: points at it, waits until the menu highlights it and
    presses Return, then waits for the menu to close. (The framework's menus ignore a click in
    their first quarter second, so that the click which opened a menu cannot choose from it;
    the keyboard has no such delay.) */
::testing::AssertionResult ChooseMenuEntry (Session& session, const juce::String& text);

/** Turns the dial (a slider) with that value key three notches with the wheel, up unless it
    stands at the top of its range, and waits for its value to change. The layout then in
    `turned`. */
::testing::AssertionResult TurnDial (Session& session, const juce::String& key, std::optional<Layout>* turned = nullptr);

/** Ends the rename of a template in the template list that the program has opened (after Save
    As, a recall or sync): gives the name editor the keyboard focus with a click, types the new
    name when there is one, and presses Return. */
void FinishRename (Session& session, const juce::String& newName = {});

/** One entry of a popup menu window as the `layout` answer shows it. */
struct MenuLine
{
    juce::String text;
    bool heading = false;            ///< a section heading, not a choice
    const Widget* widget = nullptr;  ///< in the layout the entries were read from
};

/** The entries of a popup menu window, in order. */
std::vector<MenuLine> MenuLines (const WindowLayout& menu);

/** The session folder name for a device: letters and digits kept, the rest as "_". */
std::string SafeName (const std::string& text);

/** Whether the sample definition of that device lists the action ("store", "recall", "sync"). */
bool DeviceSupports (const juce::String& device, const juce::String& action);

} // namespace tnv::test::e2e
