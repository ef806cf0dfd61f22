/*
 * Checks that redirecting the data folder moves its Resources and Templates folders along, then
 * restores the previous folder.
 */
#include <gtest/gtest.h>

#include "definition/Config.h"
#include "support/TempFolder.h"

TEST (Config, DataFoldersFollowTheDataFolder)
{
    tnv::test::TempFolder temp;
    const auto previous = tnv::kTNVDataDir();
    tnv::SetTNVDataDir (temp.folder);
    EXPECT_EQ (tnv::kResourceDir(), temp.folder.getChildFile ("Resources"));
    EXPECT_EQ (tnv::kTemplateDir(), temp.folder.getChildFile ("Templates"));
    tnv::SetTNVDataDir (previous);
}
