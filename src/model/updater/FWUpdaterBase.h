#pragma once

#include "model/updater/IFWUpdater.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tnv
{
/** Common base of the boot-loader protocols: keeps the helper and the file, and sends and
    reports progress only through the helper (nothing while it is null). */
class FWUpdaterBase : public IFWUpdater
{
public:
    void Init (IFWHelper* helper) override { fwHelper = helper; }
    void Term() override {}
    bool SetFile (juce::File newFile) override
    {
        file = newFile;
        image = nullptr;
        imageSize = 0;
        return true;
    }

    void SetImage (const void* data, size_t size) override
    {
        static const char empty = 0;
        image = data != nullptr ? data : &empty;
        imageSize = data != nullptr ? size : 0;
    }

protected:
    /** The size of the firmware to burn: the image's, else the file's (0 when it is missing). */
    juce::int64 GetFirmwareSize() const { return image != nullptr ? (juce::int64) imageSize : file.getSize(); }

    /** A stream reading the firmware from its start; null when the file cannot be opened. */
    std::unique_ptr<juce::InputStream> OpenFirmware() const
    {
        if (image != nullptr)
            return std::make_unique<juce::MemoryInputStream> (image, imageSize, false);
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            return nullptr;
        return stream;
    }

    /** Reads the whole firmware into bytes, refusing an empty one ("Firmware file empty"), one
        larger than maxSize (with the text tooLarge) and one that cannot be read. */
    juce::Result ReadWhole (std::vector<std::uint8_t>& bytes, juce::int64 maxSize, const juce::String& tooLarge) const
    {
        bytes.clear();
        const auto size = GetFirmwareSize();
        if (size <= 0)
            return juce::Result::fail ("Firmware file empty");
        if (size > maxSize)
            return juce::Result::fail (tooLarge);

        const auto stream = OpenFirmware();
        if (stream == nullptr)
            return juce::Result::fail ("File open error");
        bytes.resize ((size_t) size);
        if (stream->read (bytes.data(), (int) size) != (int) size)
            return juce::Result::fail ("File read error");
        return juce::Result::ok();
    }

    void Send (const juce::MidiMessage& message)
    {
        if (fwHelper != nullptr)
            fwHelper->SendMidiMessage (message);
    }

    void Progress (double progress)
    {
        if (fwHelper != nullptr)
            fwHelper->SetProgress (progress);
    }

    bool ShouldStop() const { return fwHelper != nullptr && fwHelper->ShouldStop(); }

    IFWHelper* fwHelper = nullptr;
    juce::File file;

private:
    const void* image = nullptr;
    size_t imageSize = 0;
};
} // namespace tnv
