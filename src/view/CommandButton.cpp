#include "view/CommandButton.h"
#include "CThreadCheck.h"

#include "model/ActionOrder.h"
#include "model/Commands.h"

namespace tnv
{
CommandButton::CommandButton (juce::Button& b, bool tooltipFromCommand)
    : button (b), commandTooltip (tooltipFromCommand)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    button.onClick = [this] { Invoke (button.getCommandID()); };
    button.addKeyListener (this);
    Commands::GetInstance()->addListener (this);
}

CommandButton::~CommandButton()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    button.removeKeyListener (this);
    button.onClick = nullptr;
    if (Commands::HasInstance())
        Commands::GetInstance()->removeListener (this);
}

void CommandButton::SetCommand (juce::CommandID id)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // Given the command manager, the button would post its command to run later.
    button.setCommandToTrigger (nullptr, id, false);
    Update();
}

void CommandButton::Update()
{
    auto& commands = *Commands::GetInstance();
    const auto id = button.getCommandID();
    juce::ApplicationCommandInfo info (0);
    if (id == 0 || commands.getTargetForCommand (id, info) == nullptr)
    {
        button.setEnabled (false);
        return;
    }

    if (commandTooltip)
    {
        auto tooltip = info.description.isNotEmpty() ? info.description : info.shortName;
        for (const auto& key : commands.getKeyMappings()->getKeyPressesAssignedToCommand (id))
        {
            const auto text = key.getTextDescription();
            tooltip << " [" << (text.length() == 1 ? TRANS ("shortcut") + ": '" + text + "'" : text) << ']';
        }
        button.setTooltip (tooltip);
    }
    button.setEnabled ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    button.setToggleState ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, juce::dontSendNotification);
}

void CommandButton::Invoke (juce::CommandID id)
{
    juce::ApplicationCommandTarget::InvocationInfo info (id);
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromButton;
    info.originatingComponent = &button;
    Commands::GetInstance()->invoke (info, false);
}

bool CommandButton::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! button.isEnabled() || ! key.isKeyCode (juce::KeyPress::returnKey))
        return false;

    // The button's own Return would post its click unordered: the command goes in the user's
    // order instead, once the key has been handled. It is the command the button is bound to
    // now: a click on another memory row meanwhile binds the button anew, not this Return.
    ActionOrder::DeliverLater ([binding = juce::WeakReference<CommandButton> (this), id = button.getCommandID()]
    {
        if (binding != nullptr)
            binding->Invoke (id);
    });
    return true;
}
} // namespace tnv
