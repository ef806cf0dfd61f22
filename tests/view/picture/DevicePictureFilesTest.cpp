// The device picture and the film strips of its editors read from damaged, giant and special
// files: the picture view is built without them, never through the framework's PNG reader.
#include "view/PictureTestDevice.h"

#include "controller/FieldController.h"
#include "controller/NavigationController.h"
#include "support/FixturePictures.h"
#include "support/LogCapture.h"
#include "support/PaintProbe.h"
#include "support/SpecialFiles.h"
#include "support/ThreadedSuites.h"
#include "view/editors/FieldSlider.h"
#include "view/panels/GlobalFieldGroup.h"
#include "view/panels/ItemFieldPanel.h"
#include "view/picture/DeviceImageComponent.h"
#include "view/picture/DeviceImagePanel.h"

#include <functional>

namespace tnv::test
{
namespace
{
/** Files of tools/make_test_pictures.py that the program must refuse, and a named pipe
    ("pipe"), made at test time. */
const char* const kRefused[] = {
    "half.png", "random_after_signature.png", "signature_only.png", "not_png.png", "header_only.png",
    "zero_width.png", "bad_crc_ihdr.png", "bad_crc_idat.png", "bad_adler.png", "idat_cut_short.png",
    "huge_idat.png", "huge_ztxt.png", "huge_chunk_length.png", "giant_12000.png", "giant_40000.png", "pipe",
    "endless_image_data.png",
};

/** Puts the refused file of that name at the resource file `target`; false when it cannot. */
bool PutInPlace (const juce::String& refused, const juce::String& target)
{
    const auto file = kResourceDir().getChildFile (target);
    if (refused == "pipe")
        return MakeNamedPipe (file);
    return PutFixturePicture (refused, file);
}

} // namespace

class DevicePictureFiles : public PictureTestDevice
{
protected:
    DeviceImageComponent view { nullptr, nullptr, nullptr, nullptr };

    /** Copies the sample definitions and pictures into the resource folder. */
    static void CopySamples()
    {
        const auto samples = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources");
        for (const auto& file : samples.findChildFiles (juce::File::findFiles, false, "*"))
            ASSERT_TRUE (file.copyFileTo (kResourceDir().getChildFile (file.getFileName())));
    }

    /** Copies the samples and writes "Quarry8many": a copy of Quarry 8 whose hidden group has
        `count` more global fields, each a copy of the field that shows the threshold strip with
        the id 2000 + i and a picture file of its own, "Quarry8_strip<i>.png", which `put`
        writes. */
    static void WriteQuarry8WithStrips (int count, const std::function<bool (const juce::File&, int)>& put)
    {
        CopySamples();
        const auto samples = juce::File (TANDREL_SOURCE_DIR).getChildFile ("data/Resources");
        auto main = juce::JSON::parse (samples.getChildFile ("Quarry8.json"));
        auto layout = juce::JSON::parse (samples.getChildFile ("Quarry8.ui"));
        const auto entryWithId = [] (const juce::var& entries, int id)
        {
            for (const auto& entry : *entries.getArray())
                if ((int) entry["id"] == id)
                    return entry;
            return juce::var();
        };
        const auto threshold = entryWithId (main["fields"], 903);
        const auto thresholdEditor = entryWithId (layout["uiparameditors"], 903);
        ASSERT_TRUE (threshold.isObject() && thresholdEditor.isObject());
        juce::Array<juce::var>* hidden = nullptr;
        for (const auto& group : *main["globalFields"].getArray())
            if (group["group"].toString() == "DONT_SHOW_IN_PANEL")
                hidden = group["fields"].getArray();
        ASSERT_NE (hidden, nullptr);

        for (int i = 0; i < count; ++i)
        {
            const auto name = "Quarry8_strip" + juce::String (i) + ".png";
            auto field = threshold.clone();
            field.getDynamicObject()->setProperty ("id", 2000 + i);
            field.getDynamicObject()->setProperty ("name", "Strip " + juce::String (i));
            main["fields"].getArray()->add (field);
            hidden->add (2000 + i);
            auto editor = thresholdEditor.clone();
            editor.getDynamicObject()->setProperty ("id", 2000 + i);
            editor.getDynamicObject()->setProperty ("imagePath", name);
            layout["uiparameditors"].getArray()->add (editor);
            ASSERT_TRUE (put (kResourceDir().getChildFile (name), i));
        }
        ASSERT_TRUE (kResourceDir().getChildFile ("Quarry8many.json").replaceWithText (juce::JSON::toString (main)));
        ASSERT_TRUE (kResourceDir().getChildFile ("Quarry8many.ui").replaceWithText (juce::JSON::toString (layout)));
    }

    /** What choosing a device does to the picture: the definition is loaded, then the global
        panel and the picture view, through the navigation controller. */
    struct DeviceChoice
    {
        NavigationController navigation;
        FieldController fields;
        GlobalFieldGroup group { &fields };
        ItemFieldPanel panel { &fields };
        DeviceImagePanel picture { &navigation, &fields, &fields, &fields };

        DeviceChoice()
        {
            fields.SetView (&group, &panel, &picture);
            navigation.SetView (picture.GetDeviceImageComponent());
            navigation.SetFieldController (&fields);
            picture.setSize (1004, 604);
        }

        ::testing::AssertionResult Choose (const juce::String& definition)
        {
            if (const auto loaded = Device::GetInstance()->SetDevice (definition); loaded.failed())
                return ::testing::AssertionFailure() << definition << ": " << loaded.getErrorMessage();
            fields.SetGlobalFieldContent();
            navigation.SetViewContent();
            return ::testing::AssertionSuccess();
        }

        DeviceImageComponent& View() { return *picture.GetDeviceImageComponent(); }
    };
};

/** Suites whose tests read the log: the logger runs a thread. */
class DevicePictureFilesLog : public DevicePictureFiles {};
TANDREL_THREADED_SUITE (DevicePictureFilesLog);

/** The device is shown without its picture: every control and editor is there, and the view
    paints. */
TEST_F (DevicePictureFiles, ARefusedDevicePictureLeavesTheDeviceWithoutIt)
{
    view.setSize (800, 500);
    for (const auto* name : kRefused)
    {
        SCOPED_TRACE (name);
        if (! kHasSpecialFiles && juce::String (name) == "pipe")
            continue;
        ASSERT_TRUE (PutInPlace (name, "pic.png"));

        auto* selected = view.SetContent();
        ASSERT_NE (selected, nullptr);
        EXPECT_EQ (selected->GetId(), "c1");
        EXPECT_TRUE (view.GetPictureContent()->getImage().isNull());
        EXPECT_EQ (view.GetNumControlButtons(), 5);
        EXPECT_EQ (view.GetPictureEditors().size(), 5u);
        EXPECT_EQ (PaintComponent (view).getWidth(), 800);
    }
}

/** Both strip sliders of the picture share the damaged strip: each is there without frames
    and paints nothing of it, while the device picture still shows. */
TEST_F (DevicePictureFiles, ARefusedStripLeavesItsSlidersWithoutFrames)
{
    view.setSize (kPictureWidth, kPictureHeight);
    for (const auto* name : kRefused)
    {
        SCOPED_TRACE (name);
        if (! kHasSpecialFiles && juce::String (name) == "pipe")
            continue;
        ASSERT_TRUE (PutInPlace (name, "strip.png"));

        ASSERT_NE (view.SetContent(), nullptr);
        EXPECT_EQ (view.GetPictureContent()->getImage().getWidth(), kPictureWidth);
        for (const auto* field : { "Tempo", "Root" })
        {
            auto* slider = EditorOf<FieldSlider> (view, field);
            ASSERT_NE (slider, nullptr) << field;
            EXPECT_TRUE (slider->GetStrip().isNull()) << field;
            const auto painted = PaintToImage (slider->getWidth(), slider->getHeight(), [&] (juce::Graphics& g) { slider->paint (g); });
            EXPECT_EQ (CountPixels (painted, painted.getBounds(), [] (juce::Colour c) { return ! c.isTransparent(); }), 0) << field;
        }
    }
}

/** The strips that load still show their frames (the fixture's strip is intact here). */
TEST_F (DevicePictureFiles, IntactPicturesStillLoad)
{
    view.setSize (kPictureWidth, kPictureHeight);
    ASSERT_NE (view.SetContent(), nullptr);
    const auto& picture = view.GetPictureContent()->getImage();
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (kPictureWidth, kPictureHeight));
    EXPECT_EQ (picture.getPixelAt (120, 120), juce::Colours::white);
    auto* slider = EditorOf<FieldSlider> (view, "Tempo");
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->GetStrip().getPixelAt (5, 15), StripColour (1));
}

/** Choosing a sample device whose pictures are damaged, as the device choice does it: the
    definition, the global panel and the picture view with the navigation controller. Tessel 16's
    picture cut in half by an interrupted copy; Quarry 8's picture and note strip random bytes
    after the PNG signature. */
TEST_F (DevicePictureFiles, ChoosingASampleDeviceWithDamagedPictures)
{
    CopySamples();
    ASSERT_TRUE (PutInPlace ("Tessel16_half.png", "Tessel16.png"));
    ASSERT_TRUE (PutInPlace ("random_after_signature.png", "Quarry8.png"));
    ASSERT_TRUE (PutInPlace ("random_after_signature.png", "Quarry8_note.png"));

    DeviceChoice choice;
    for (const auto* definition : { "Tessel16.json", "Quarry8.json" })
    {
        SCOPED_TRACE (definition);
        ASSERT_TRUE (choice.Choose (definition));

        auto& shown = choice.View();
        EXPECT_TRUE (shown.GetPictureContent()->getImage().isNull());
        EXPECT_EQ (shown.GetNumControlButtons(), (int) Device::GetInstance()->GetControls().size());
        EXPECT_NE (shown.GetSelectedControl(), nullptr);
        EXPECT_EQ (PaintComponent (choice.picture).getWidth(), 1004);
    }

    // Quarry 8's note strip is refused, its threshold strip still shows.
    int withStrip = 0, withoutStrip = 0;
    for (const auto& entry : choice.View().GetPictureEditors())
        if (auto* slider = dynamic_cast<FieldSlider*> (entry.second))
            ++(slider->GetStrip().isNull() ? withoutStrip : withStrip);
    EXPECT_GT (withStrip, 0);
    EXPECT_GT (withoutStrip, 0);
}
/** Quarry 8 with its picture and both its strips replaced by a valid 64 x 64 picture whose image
    data runs on with 8 GB of zeros: the start took 70 s and showed the three. Each is refused
    and logged, and the device shows without them. */
TEST_F (DevicePictureFilesLog, ImageDataRunningOnPastTheRowsIsRefusedAtOnce)
{
    CopySamples();
    const char* const pictures[] = { "Quarry8.png", "Quarry8_note.png", "Quarry8_threshold.png" };
    for (const auto* name : pictures)
        ASSERT_TRUE (PutInPlace ("endless_image_data.png", name));
    ASSERT_EQ (kResourceDir().getChildFile ("Quarry8.png").getSize(), 8349060);

    juce::StringArray records;
    {
        LogCapture capture ("description error");
        ASSERT_TRUE (Device::GetInstance()->SetDevice ("Quarry8.json").wasOk());
        view.setSize (1004, 604);
        EXPECT_NE (view.SetContent(), nullptr);
        records = capture.Records();
    }

    EXPECT_TRUE (view.GetPictureContent()->getImage().isNull());
    int strips = 0;
    for (const auto& entry : view.GetPictureEditors())
        if (auto* slider = dynamic_cast<FieldSlider*> (entry.second))
        {
            ++strips;
            EXPECT_TRUE (slider->GetStrip().isNull()) << entry.first->GetName();
        }
    EXPECT_GE (strips, 2);

    for (const auto* name : pictures)
        EXPECT_TRUE (records.joinIntoString ("\n").contains (juce::String ("Picture refused: ") + name
                                                             + " is not a PNG picture the program can read (its image data runs on past its 64 x 64 pixels)."))
            << name << "\n" << records.joinIntoString ("\n");
}
/** One strip at the pixel limit (16384 x 1024, a 67 KB file) on 20 editors of a small
    definition: each editor decoded it again (24.6 s, 1.4 GB). It is decoded once while the
    file's content is unchanged, though its modification time changes, and the editors share
    the image; a changed content is decoded again. */
TEST_F (DevicePictureFiles, AStripOnTwentyEditorsIsDecodedOnce)
{
    constexpr int kEditors = 20;
    juce::StringArray fields, editors, ids;
    for (int i = 0; i < kEditors; ++i)
    {
        const auto id = juce::String (200 + i);
        ids.add (id);
        fields.add ("{ \"id\": " + id + ", \"name\": \"S" + juce::String (i) + "\", \"paramId\": " + juce::String (i)
                    + ", \"globalParamId\": 1, \"type\": \"RANGE\", \"minValue\": 0, \"maxValue\": 127 }");
        editors.add ("{ \"id\": " + id + ", \"componentType\": \"slider\", \"x\": " + juce::String (10 + 30 * i)
                     + ", \"y\": 10, \"width\": 24, \"height\": 24, \"imagePath\": \"wide.png\", \"stripCount\": 4 }");
    }
    ASSERT_TRUE (kResourceDir().getChildFile ("wide.json").replaceWithText (
        "{ \"name\": \"Wide\", \"imagePath\": \"pic.png\", \"fields\": [ " + fields.joinIntoString (", ")
        + " ], \"globalFields\": [ " + ids.joinIntoString (", ") + " ] }"));
    ASSERT_TRUE (kResourceDir().getChildFile ("wide.ui").replaceWithText (
        "{ \"uiparameditors\": [ " + editors.joinIntoString (", ") + " ] }"));
    const auto strip = kResourceDir().getChildFile ("wide.png");
    ASSERT_TRUE (PutFixturePicture ("wide_strip.png", strip));
    ASSERT_TRUE (Device::GetInstance()->SetDevice ("wide.json").wasOk());

    const auto stripsShown = [this]
    {
        std::vector<juce::Image> strips;
        for (const auto& entry : view.GetPictureEditors())
            if (auto* slider = dynamic_cast<FieldSlider*> (entry.second))
                strips.push_back (slider->GetStrip());
        return strips;
    };

    view.SetContent();
    const auto first = stripsShown();
    ASSERT_EQ (first.size(), (size_t) kEditors);
    EXPECT_EQ (first.front().getBounds(), juce::Rectangle<int> (16384, 1024));
    EXPECT_EQ (first.front().getPixelAt (0, 256 * 3), juce::Colours::yellow);
    for (const auto& shown : first)
        EXPECT_TRUE (shown == first.front());   // the same pixel data, not an equal copy

    view.SetContent();
    EXPECT_TRUE (stripsShown().front() == first.front());

    ASSERT_TRUE (strip.setLastModificationTime (strip.getLastModificationTime() + juce::RelativeTime::seconds (2)));
    view.SetContent();
    EXPECT_TRUE (stripsShown().front() == first.front());

    ASSERT_TRUE (PutNumberedCopy ("wide_strip.png", strip, 1));
    view.SetContent();
    const auto changed = stripsShown();
    EXPECT_TRUE (changed.front().isValid());
    EXPECT_FALSE (changed.front() == first.front());
    EXPECT_TRUE (changed.back() == changed.front());
}

/** Quarry 8 chosen, its picture rewritten in place with another of the same size in bytes, then
    another device and Quarry 8 again: the old picture stayed, from the image cache, when the
    modification time was kept (as a copy that keeps times leaves it) and when the two files'
    64-bit FNV-1a hashes, the cache's key, were equal. The picture shown is the one on disk now. */
TEST_F (DevicePictureFiles, AReplacedPictureShowsWhenTheDeviceIsChosenAgain)
{
    CopySamples();
    const auto file = kResourceDir().getChildFile ("Quarry8.png");
    juce::MemoryBlock red, blue, collidingRed, collidingBlue;
    ASSERT_TRUE (WriteFilledPng (file, 1000, 600, juce::Colours::red) && file.loadFileAsData (red));
    ASSERT_TRUE (WriteFilledPng (file, 1000, 600, juce::Colours::blue) && file.loadFileAsData (blue));
    ASSERT_TRUE (MakeFnvCollidingPictures (kResourceDir().getChildFile ("scratch.png"), collidingRed, collidingBlue));

    const struct
    {
        const char* name;
        const juce::MemoryBlock& first;
        const juce::MemoryBlock& then;
    } cases[] = { { "the same size and time", red, blue }, { "the same hash", collidingRed, collidingBlue } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (c.first.getSize(), c.then.getSize());
        ASSERT_TRUE (RewriteInPlace (file, c.first));
        DeviceChoice choice;
        const auto shownColour = [&choice] { return choice.View().GetPictureContent()->getImage().getPixelAt (1, 1); };
        ASSERT_TRUE (choice.Choose ("Quarry8.json"));
        EXPECT_EQ (shownColour(), juce::Colours::red);

        const auto time = file.getLastModificationTime();
        ASSERT_TRUE (RewriteInPlace (file, c.then));
        ASSERT_TRUE (file.setLastModificationTime (time));
        ASSERT_EQ (file.getLastModificationTime(), time);

        ASSERT_TRUE (choice.Choose ("Tessel16.json"));
        ASSERT_TRUE (choice.Choose ("Quarry8.json"));
        EXPECT_EQ (shownColour(), juce::Colours::blue);
    }
}

/** Quarry 8's copy with 40 more strips, each a distinct file whose header gives 4096 x 4096
    pixels followed by four rows of image data: each was decoded (a 64 MB allocation), refused
    for want of data and left the budget untouched, so that the next one was decoded too. A
    picture's pixels are taken from the budget before it is decoded, whatever the decoding
    gives: three are decoded and refused, and the rest are refused by the budget without being
    decoded, each logged with its file. */
TEST_F (DevicePictureFilesLog, PicturesThatFailToDecodeStayChargedToTheBudget)
{
    constexpr int kStrips = 40;
    ASSERT_NO_FATAL_FAILURE (WriteQuarry8WithStrips (kStrips, [] (const juce::File& file, int i)
    {
        return WriteShortPicture (file, 4096, 4096, 4, i);
    }));

    juce::StringArray records;
    DeviceChoice choice;
    {
        LogCapture capture ("description error");
        ASSERT_TRUE (choice.Choose ("Quarry8many.json"));
        records = capture.Records();
    }
    int decoded = 0, beyondTheBudget = 0;
    for (int i = 0; i < kStrips; ++i)
    {
        const auto refusal = "Picture refused: Quarry8_strip" + juce::String (i) + ".png is ";
        for (const auto& record : records)
            if (record.contains (refusal))
            {
                if (record.contains (refusal + "not a PNG picture the program can read ("))
                    ++decoded;
                if (record.contains (refusal + "4096 x 4096 pixels; the pictures of a device may have 67108864 pixels in all, "))
                    ++beyondTheBudget;
            }
    }
    EXPECT_EQ (decoded, 3);
    EXPECT_EQ (beyondTheBudget, kStrips - 3);
    EXPECT_EQ (records.size(), kStrips) << records.joinIntoString ("\n");
    EXPECT_EQ (choice.View().GetPictureContent()->getImage().getBounds(), juce::Rectangle<int> (1000, 600));
}

/** A copy of Quarry 8 whose hidden group has 40 more strip sliders, each a copy of the
    threshold slider with a strip of its own at the one-picture limit (16384 x 1024, distinct
    files): loading it decoded all 40 (37 s, 2.6 GB). The pictures of a definition share a
    budget of four such strips: the device picture, the sample strips and three of the new
    strips are shown, and each of the others is refused and logged with its file and the
    budget. */
TEST_F (DevicePictureFilesLog, ThePicturesOfADefinitionShareOneBudget)
{
    constexpr int kStrips = 40;
    ASSERT_NO_FATAL_FAILURE (WriteQuarry8WithStrips (kStrips, [] (const juce::File& file, int i)
    {
        return PutNumberedCopy ("wide_strip.png", file, i);
    }));

    juce::StringArray records;
    DeviceChoice choice;
    {
        LogCapture capture ("description error");
        ASSERT_TRUE (choice.Choose ("Quarry8many.json"));
        records = capture.Records();
    }
    const auto log = records.joinIntoString ("\n");

    EXPECT_EQ (choice.View().GetPictureContent()->getImage().getBounds(), juce::Rectangle<int> (1000, 600));
    std::vector<juce::Image> shown;
    int refused = 0;
    for (const auto& [field, editor] : choice.View().GetPictureEditors())
    {
        auto* slider = dynamic_cast<FieldSlider*> (editor);
        if (slider == nullptr)
            continue;
        const auto file = field->GetImagePath();
        SCOPED_TRACE (file);
        const auto strip = slider->GetStrip();
        const auto refusal = "Picture refused: " + file + " is 16384 x 1024 pixels; the pictures of a device may have 67108864 pixels in all, ";
        if (! file.startsWith ("Quarry8_strip"))
        {
            EXPECT_TRUE (strip.isValid());   // the sample strips
            continue;
        }
        if (strip.isValid())
        {
            EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (16384, 1024));
            for (const auto& other : shown)
                EXPECT_FALSE (strip == other);   // each file decoded on its own
            shown.push_back (strip);
            EXPECT_FALSE (log.contains (refusal));
        }
        else
        {
            ++refused;
            EXPECT_TRUE (log.contains (refusal)) << log;
        }
    }
    EXPECT_EQ (shown.size(), 3u);
    EXPECT_EQ (refused, kStrips - 3);
    EXPECT_EQ (records.size(), kStrips - 3) << log;
}
} // namespace tnv::test
