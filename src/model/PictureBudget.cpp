/*
 * Tracks a pixel allowance and a byte allowance, plus three lookup maps keyed by relative path,
 * file identity and content key, so earlier pictures and outcomes are found again. The Take
 * methods charge the allowances and the Remember methods fill the maps; emplace keeps the first
 * entry stored under a key. The constructor holds PictureCache's Begin() result in showing.
 */
#include "model/PictureBudget.h"

#include "model/PictureCache.h"

namespace tnv
{
namespace
{
template <typename Map>
const typename Map::mapped_type* FindIn (const Map& map, const juce::String& key)
{
    const auto found = map.find (key);
    return found == map.end() ? nullptr : &found->second;
}

bool TakeFrom (juce::uint64 total, juce::uint64& taken, juce::uint64 amount)
{
    // Compares amount with the room left instead of adding, so a huge amount cannot wrap around:
    // with total 100 and taken 90, 20 is refused and 10 is accepted, and a refusal leaves taken
    // unchanged.
    if (taken > total || amount > total - taken)
        return false;
    taken += amount;
    return true;
}
} // namespace

PictureBudget::PictureBudget (juce::uint64 pixels, juce::uint64 bytes)
    : budget (pixels), byteBudget (bytes), showing (PictureCache::GetInstance().Begin())
{
}

juce::String PictureBudget::Outcome::FailureFor (const juce::String& otherName) const
{
    // With name a.png, failure "a.png is unreadable" and otherName b.png this gives "b.png is
    // unreadable"; an empty name or another prefix returns failure as is.
    return name.isNotEmpty() && failure.startsWith (name) ? otherName + failure.substring (name.length()) : failure;
}

const juce::Image* PictureBudget::Find (const juce::String& relativePath) const
{
    return FindIn (byPath, relativePath);
}

void PictureBudget::Remember (const juce::String& relativePath, const juce::Image& picture)
{
    byPath.emplace (relativePath, picture);
}

const PictureBudget::Outcome* PictureBudget::FindFile (const juce::String& identity) const
{
    return FindIn (byFile, identity);
}

void PictureBudget::RememberFile (const juce::String& identity, const Outcome& outcome)
{
    byFile.emplace (identity, outcome);
}

const PictureBudget::Outcome* PictureBudget::FindContent (const juce::String& key) const
{
    return FindIn (byContent, key);
}

void PictureBudget::RememberContent (const juce::String& key, const Outcome& outcome)
{
    byContent.emplace (key, outcome);
}

bool PictureBudget::TakeBytes (juce::uint64 bytes)
{
    return TakeFrom (byteBudget, bytesUsed, bytes);
}

bool PictureBudget::TakePixels (juce::uint64 pixels)
{
    return TakeFrom (budget, used, pixels);
}
} // namespace tnv
