#include "model/PictureBudget.h"

namespace tnv
{
const juce::Image* PictureBudget::Find (const juce::String& relativePath) const
{
    const auto found = byPath.find (relativePath);
    return found == byPath.end() ? nullptr : &found->second;
}

void PictureBudget::Remember (const juce::String& relativePath, const juce::Image& picture)
{
    byPath.emplace (relativePath, picture);
}

bool PictureBudget::Fits (juce::int64 key, juce::uint64 pixels) const
{
    return counted.count (key) != 0 || (used <= budget && pixels <= budget - used);
}

void PictureBudget::Count (juce::int64 key, juce::uint64 pixels)
{
    if (counted.insert (key).second)
        used += pixels;
}
} // namespace tnv
