// A close request that a transfer's pumped message loop delivers is answered once the transfer
// is over, once however often it came. The answer here is Cancel, so the process's message loop
// is never stopped.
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

/** However often the request came during the transfer, it is one request: its question comes
    once, after the transfer, and Cancel ends it. */
TEST (QuitDuringTransfer, TheUnsavedChangesQuestionWaitsForTheTransfer)
{
    for (const int requests : { 1, 2 })
    {
        SCOPED_TRACE (requests);
        tnv::test::ScopedScriptedDialogs scripted;
        auto& dialogs = *scripted;
        const auto questions = [&] { return dialogs.Count (ScriptedDialogs::Kind::unsavedModifications); };
        {
            UnifiedTandrelApplication app;
            Editor::GetInstance()->SetModified (true, true);
            dialogs.AnswerNext (ScriptedDialogs::Kind::unsavedModifications, 0);   // Cancel

            std::optional<Device::TransferScope> transfer;
            transfer.emplace();
            for (int i = 0; i < requests; ++i)
                app.systemRequestedQuit();
            EXPECT_EQ (questions(), 0);

            transfer.reset();
            EXPECT_TRUE (tnv::test::SimMidiRig::PumpUntil ([&] { return questions() > 0; }, 5000));
            EXPECT_TRUE (tnv::test::SimMidiRig::PumpUntil ([&] { return ! app.GetMainController().HasWaitingActions(); }, 5000));
            EXPECT_EQ (questions(), 1) << "Cancel brought the question back";
            EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
            EXPECT_TRUE (Editor::GetInstance()->IsModified()) << "Cancel keeps the edits";

            app.GetMainController().Detach();
        }
        Commands::DeleteInstance();
        TemplateList::DeleteInstance();
        Editor::DeleteInstance();
        Device::DeleteInstance();
    }
}
} // namespace
