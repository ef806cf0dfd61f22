#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tnv
{
/** Binds a button to one of the program's commands as the framework's own binding does: the
    button is enabled while the command is active and shows it ticked, and its tooltip is the
    command's description with its keys, in the framework's wording. Unlike the framework's
    binding, a click runs the command at once, as a click on a list row does, instead of posting
    it to run later behind whatever the user does next; Return on the focused button takes its
    place among the user's actions when it is pressed (ActionOrder). The button keeps the
    command's id (Button::getCommandID) without a command manager. Message thread only. */
class CommandButton : private juce::ApplicationCommandManagerListener,
                      private juce::KeyListener
{
public:
    /** commandTooltip: whether the tooltip follows the command (else the button keeps its own). */
    explicit CommandButton (juce::Button& button, bool commandTooltip = true);
    ~CommandButton() override;

    /** Binds the button to the command; 0 (or an id without a target) disables it. */
    void SetCommand (juce::CommandID id);

    /** The button's state and tooltip from its command. */
    void Update();

private:
    void Invoke (juce::CommandID id);

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override { Update(); }
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    juce::Button& button;
    const bool commandTooltip;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CommandButton)
    JUCE_DECLARE_NON_COPYABLE (CommandButton)
};
} // namespace tnv
