// A close request that a transfer's pumped message loop delivers is answered once the transfer
// is over. The answer here is Cancel, so the process's message loop is never stopped.
#include "UnifiedTandrelApplication.h"

#include "model/Commands.h"
#include "model/Device.h"
#include "model/Editor.h"
#include "model/TemplateList.h"
#include "support/ScriptedDialogs.h"
#include "support/SimMidiRig.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tnv;
using tnv::test::ScriptedDialogs;

TEST (QuitDuringTransfer, TheUnsavedChangesQuestionWaitsForTheTransfer)
{
    tnv::test::ScopedScriptedDialogs scripted;
    auto& dialogs = *scripted;
    {
        UnifiedTandrelApplication app;
        Editor::GetInstance()->SetModified (true, true);
        dialogs.AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 0);   // Cancel

        std::optional<Device::TransferScope> transfer;
        transfer.emplace();
        app.systemRequestedQuit();
        EXPECT_EQ (dialogs.Count (ScriptedDialogs::Kind::unsavedModifications), 0);

        transfer.reset();
        EXPECT_TRUE (tnv::test::SimMidiRig::PumpUntil ([&] { return dialogs.Count (ScriptedDialogs::Kind::unsavedModifications) == 1; }, 5000));
        EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_TRUE (Editor::GetInstance()->IsModified()) << "Cancel keeps the edits";

        app.GetMainController().Detach();
    }
    Commands::DeleteInstance();
    TemplateList::DeleteInstance();
    Editor::DeleteInstance();
    Device::DeleteInstance();
}
} // namespace
