#include "model/Commands.h"
#include "CThreadCheck.h"

#include "model/Menu.h"

namespace tnv
{
/** The first command target while a transfer runs: it claims every registered command but the
    console commands and reports it inactive; the console commands go on down the usual chain. */
class Commands::BusyTarget : public juce::ApplicationCommandTarget
{
public:
    explicit BusyTarget (Commands& owner) : commands (owner) {}

    /** The chain the framework would have used: the focused component's, else the application. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override
    {
        if (auto* target = findDefaultComponentTarget())
            return target;
        return juce::JUCEApplication::getInstance();
    }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (int i = 0; i < commands.getNumCommands(); ++i)
            if (auto* info = commands.getCommandForIndex (i); info != nullptr && ! IsConsoleCommand (info->commandID))
                ids.add (info->commandID);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result) override
    {
        if (auto* registered = commands.getCommandForID (id))
            result = *registered;
        result.setActive (false);
    }

    bool perform (const InvocationInfo&) override { return false; }

private:
    static bool IsConsoleCommand (juce::CommandID id)
    {
        return id >= kShowConsoleCommand && id <= kConsoleClearCommand;
    }

    Commands& commands;
};

Commands::Commands() = default;

Commands::~Commands()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    // The menu model stops watching the manager in its destructor, so it goes first.
    menuBarModel.reset();
}

void Commands::SetTransferRunning (bool running)
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (running == IsTransferRunning())
        return;

    // Nothing else in the program sets a first command target.
    if (running)
    {
        busyTarget = std::make_unique<BusyTarget> (*this);
        setFirstCommandTarget (busyTarget.get());
    }
    else
    {
        setFirstCommandTarget (nullptr);
        busyTarget.reset();
    }
    commandStatusChanged();
}

Commands* Commands::GetInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    return CProcessInstance<Commands>::Get();
}

bool Commands::HasInstance()
{
    return CProcessInstance<Commands>::Exists();
}

void Commands::DeleteInstance()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    CProcessInstance<Commands>::Delete();
}

juce::MenuBarModel* Commands::GetMenuBarModel()
{
    TANDREL_ASSERT_MESSAGE_THREAD();
    if (menuBarModel == nullptr)
        menuBarModel = std::make_unique<Menu>();
    return menuBarModel.get();
}

} // namespace tnv
