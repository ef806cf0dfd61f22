#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <type_traits>
#include <vector>

namespace tnv::test
{
/** One button of an alert window as the user sees it. */
struct ShownButton
{
    juce::String text;
    bool enabled = true;
    int result = 0;
};

/** The alert window's buttons from left to right. */
inline std::vector<ShownButton> ButtonsOf (juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (b);

    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

    std::vector<ShownButton> shown;
    for (auto* b : buttons)
        shown.push_back ({ b->getButtonText(), b->isEnabled(), b->getCommandID() });

    return shown;
}

/** The alert's message text (the window keeps it as its description, after the title). */
inline juce::String MessageOf (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

/** The window style flags of the alert's window (it is on the desktop from its construction). */
inline int StyleFlagsOf (juce::AlertWindow& alert)
{
    auto* peer = alert.getPeer();
    return peer != nullptr ? peer->getStyleFlags() : -1;
}

/** Clicks the alert's button with the given text, as the mouse would (asynchronously). */
inline bool ClickButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
        {
            b->triggerClick();
            return true;
        }
    }

    return false;
}

/** Delivers a key press to the alert's window, as the keyboard would. */
inline void PressKey (juce::AlertWindow& alert, const juce::KeyPress& key)
{
    if (auto* peer = alert.getPeer())
        peer->handleKeyPress (key);
    else
        static_cast<juce::Component&> (alert).keyPressed (key);
}

/** Runs a modal call and, once an alert window is the modal component, hands it to act (which
    should close it). A dialog that never appears, or is not closed within the deadline, is ended
    with the result TimedOut so that a failing test never hangs. */
class ModalProbe : private juce::Timer
{
public:
    static constexpr int TimedOut = -999;

    explicit ModalProbe (std::function<void (juce::AlertWindow&)> action, int deadlineMs = 5000)
        : act (std::move (action)),
          deadline (juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs)
    {
    }

    ~ModalProbe() override { stopTimer(); }

    /** Calls modal (which blocks in a modal loop) while the probe watches; returns its result. */
    template <typename Call>
    auto Run (Call&& modal)
    {
        startTimer (5);

        if constexpr (std::is_void_v<decltype (modal())>)
        {
            modal();
            stopTimer();
        }
        else
        {
            auto result = modal();
            stopTimer();
            return result;
        }
    }

    bool Acted() const noexcept { return acted; }
    bool TimedOutWaiting() const noexcept { return timedOut; }

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal); alert != nullptr && ! acted)
        {
            acted = true;
            act (*alert);
            return;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
        {
            timedOut = true;

            if (modal != nullptr)
                modal->exitModalState (TimedOut);
            else
                stopTimer();
        }
    }

    std::function<void (juce::AlertWindow&)> act;
    juce::uint32 deadline;
    std::atomic<bool> acted { false };   // read by tasks on other threads too
    bool timedOut = false;
};
} // namespace tnv::test
