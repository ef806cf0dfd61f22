#include "model/Commands.h"

#include "model/Menu.h"

namespace tnv
{
std::unique_ptr<Commands> Commands::instance;

Commands::~Commands() = default;

Commands* Commands::GetInstance()
{
    if (instance == nullptr)
        instance.reset (new Commands());
    return instance.get();
}

bool Commands::HasInstance()
{
    return instance != nullptr;
}

void Commands::DeleteInstance()
{
    // The menu model stops watching the manager in its destructor, so it goes first.
    if (instance != nullptr)
        instance->menuBarModel.reset();
    instance.reset();
}

juce::MenuBarModel* Commands::GetMenuBarModel()
{
    if (menuBarModel == nullptr)
        menuBarModel = std::make_unique<Menu>();
    return menuBarModel.get();
}

} // namespace tnv
