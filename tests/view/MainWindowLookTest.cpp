#include "controller/MainControllerRig.h"

#include "support/ThreadedSuites.h"
#include "view/Look.h"
#include "view/MainWindow.h"

#include <gtest/gtest.h>

TANDREL_THREADED_SUITE (MainWindowLook);

namespace
{
/** Records which look the window's content draws with when it goes. */
struct LookWitness : juce::Component
{
    explicit LookWitness (bool& sawLook) : saw (sawLook) {}
    ~LookWitness() override { saw = dynamic_cast<tnv::Look*> (&getLookAndFeel()) != nullptr; }
    bool& saw;
};

TEST (MainWindowLook, LookOutlivesTheContentAndStopsBeingTheDefault)
{
    tnv::test::MainControllerRig rig;
    bool contentSawLookAtItsEnd = false;
    {
        tnv::MainWindow window (*rig.controller, false);
        EXPECT_NE (dynamic_cast<tnv::Look*> (&window.getLookAndFeel()), nullptr);
        EXPECT_NE (dynamic_cast<tnv::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        ASSERT_NE (window.getContentComponent(), nullptr);
        EXPECT_NE (dynamic_cast<tnv::Look*> (&window.getContentComponent()->getLookAndFeel()), nullptr);

        // The witness replaces the content, so the window deletes it as it would its content.
        window.setContentOwned (new LookWitness (contentSawLookAtItsEnd), false);
    }

    EXPECT_TRUE (contentSawLookAtItsEnd);
    EXPECT_EQ (dynamic_cast<tnv::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace
