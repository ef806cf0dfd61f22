#include "view/PictureTestDevice.h"

#include "support/PaintProbe.h"
#include "view/Look.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImageNavigator.h"

namespace tnv::test
{
namespace
{
/** A left-button mouse event on the component, pressed at `down` and now at `at`. */
juce::MouseEvent MouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool leftButton = true)
{
    const auto mods = leftButton ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, at != down);
}

void ExpectTransform (const juce::AffineTransform& t, float scale, float dx, float dy, const char* what)
{
    EXPECT_NEAR (t.mat00, scale, 1e-4) << what;
    EXPECT_NEAR (t.mat11, scale, 1e-4) << what;
    EXPECT_NEAR (t.mat02, dx, 1e-2) << what;
    EXPECT_NEAR (t.mat12, dy, 1e-2) << what;
}
} // namespace

class Navigator : public PictureTestDevice
{
protected:
    DeviceImageComponent view { nullptr, nullptr, nullptr, nullptr };
    std::unique_ptr<DeviceImageNavigator> navigator = std::make_unique<DeviceImageNavigator> (&view);
};

TEST_F (Navigator, FollowsContentChangesAndResizes)
{
    EXPECT_TRUE (navigator->isOpaque());
    EXPECT_FALSE (navigator->getWantsKeyboardFocus());
    navigator->setSize (200, 120);
    auto before = PaintComponent (*navigator);   // only the background before any content
    EXPECT_EQ (before.getPixelAt (100, 60), look->findColour (Look::navigatorBackgroundColourId));

    view.setSize (1000, 600);
    view.SetContent();
    ExpectTransform (navigator->GetPictureToNavigator(), 0.2f, 0.0f, 0.0f, "picture to navigator");
    ExpectTransform (navigator->GetContentToPicture(), 1.0f, 0.0f, 0.0f, "content to picture");
    EXPECT_EQ (navigator->GetVisibleArea(), juce::Rectangle<float> (0, 0, 1000, 600));

    // The view grows: the content is scaled by 1.2 and moved down 40.
    view.setSize (1200, 800);
    ExpectTransform (navigator->GetContentToPicture(), 1.0f / 1.2f, 0.0f, -40.0f / 1.2f, "content to picture, grown");
    ExpectTransform (navigator->GetContentToNavigator(), 0.2f / 1.2f, 0.0f, -40.0f / 6.0f, "content to navigator, grown");
    EXPECT_EQ (navigator->GetVisibleArea(), juce::Rectangle<float> (0, 0, 1000, 600)) << "clipped to the picture";

    // The navigator itself is resized: the picture is fitted again, centred.
    navigator->setSize (100, 100);
    ExpectTransform (navigator->GetPictureToNavigator(), 0.1f, 0.0f, 20.0f, "picture to navigator, resized");

    // The view narrows below 70 %: it scrolls, and the frame covers only the shown part.
    navigator->setSize (200, 120);
    view.setSize (600, 800);
    const auto area = navigator->GetVisibleArea();
    EXPECT_NEAR (area.getX(), 0.0f, 1e-3);
    EXPECT_NEAR (area.getY(), 0.0f, 1e-3);
    EXPECT_NEAR (area.getWidth(), 600.0f / 0.7f, 0.5f);
    EXPECT_NEAR (area.getHeight(), 600.0f, 1e-3);
    view.setViewPosition (100, 0);
    EXPECT_NEAR (navigator->GetVisibleArea().getX(), 100.0f / 0.7f, 0.5f);

    auto image = PaintComponent (*navigator);
    const auto frameColour = look->findColour (Look::navigatorFrameColourId);
    const auto frame = navigator->GetFrame().toNearestInt();
    EXPECT_TRUE (Near (image.getPixelAt (frame.getX(), frame.getCentreY()), frameColour)) << Describe (image.getPixelAt (frame.getX(), frame.getCentreY()));
    EXPECT_TRUE (Near (image.getPixelAt (frame.getX() - 5, frame.getCentreY()), juce::Colours::darkgrey, 8));
}

TEST_F (Navigator, DraggingTheFrameScrollsTheView)
{
    view.setSize (400, 300);
    view.SetContent();
    // The view shows the content at 0.8 and the navigator the picture at 0.1.
    view.GetPictureContent()->setSize (800, 480);
    navigator->setSize (100, 60);
    ASSERT_NEAR (navigator->GetContentToNavigator().mat00, 0.1f / 0.8f, 1e-5);
    ASSERT_EQ (view.getViewPosition(), juce::Point<int> (0, 0));

    // A press outside the frame starts nothing.
    navigator->mouseDown (MouseAt (*navigator, { 90, 50 }, { 90, 50 }));
    EXPECT_FALSE (navigator->IsDragging());
    navigator->mouseDrag (MouseAt (*navigator, { 40, 50 }, { 90, 50 }));
    EXPECT_EQ (view.getViewPosition(), juce::Point<int> (0, 0));
    navigator->mouseUp (MouseAt (*navigator, { 40, 50 }, { 90, 50 }));

    // Only the left button drags.
    navigator->mouseDown (MouseAt (*navigator, { 10, 10 }, { 10, 10 }, false));
    EXPECT_FALSE (navigator->IsDragging());

    navigator->mouseMove (MouseAt (*navigator, { 10, 10 }, { 10, 10 }));
    EXPECT_EQ (navigator->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    navigator->mouseDown (MouseAt (*navigator, { 10, 10 }, { 10, 10 }));
    EXPECT_TRUE (navigator->IsDragging());
    navigator->mouseDrag (MouseAt (*navigator, { 60, 10 }, { 10, 10 }));
    EXPECT_EQ (view.getViewPosition(), juce::Point<int> (400, 0)) << "50 / (0.1 / 0.8)";
    EXPECT_NEAR (navigator->GetVisibleArea().getX(), 500.0f, 0.5f) << "the frame follows the view";

    // Beyond the end the view stops at its edge.
    navigator->mouseDrag (MouseAt (*navigator, { 99, 59 }, { 10, 10 }));
    EXPECT_EQ (view.getViewPosition(), juce::Point<int> (800 - view.getMaximumVisibleWidth(), 480 - view.getMaximumVisibleHeight()));
    navigator->mouseUp (MouseAt (*navigator, { 99, 59 }, { 10, 10 }));
    EXPECT_FALSE (navigator->IsDragging());
    navigator->mouseMove (MouseAt (*navigator, { 1, 58 }, { 1, 58 }));
    EXPECT_EQ (navigator->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (Navigator, ZeroScaleAndTeardownInEitherOrderAreSafe)
{
    view.setSize (400, 300);
    view.SetContent();
    navigator->setSize (0, 0);   // nothing to scale into
    navigator->mouseDown (MouseAt (*navigator, { 0, 0 }, { 0, 0 }));
    navigator->mouseDrag (MouseAt (*navigator, { 30, 30 }, { 0, 0 }));
    EXPECT_EQ (view.getViewPosition(), juce::Point<int> (0, 0));

    // The navigator goes first: the view must not report to it any more.
    navigator.reset();
    view.setSize (500, 300);
    view.SetContent();

    // The view goes first: the navigator must not touch it.
    auto other = std::make_unique<DeviceImageComponent> (nullptr, nullptr, nullptr, nullptr);
    other->setSize (400, 300);
    other->SetContent();
    DeviceImageNavigator late (other.get());
    late.setSize (100, 60);
    other.reset();
    late.setSize (120, 70);
}
} // namespace tnv::test
