/*
 * A process-wide, lock-guarded map from content key to decoded picture; each entry records the
 * newest showing that used it, and Begin prunes entries older than the previous showing.
 */
#include "model/PictureCache.h"

namespace tnv
{
PictureCache& PictureCache::GetInstance()
{
    static PictureCache cache;
    return cache;
}

juce::uint64 PictureCache::Begin()
{
    const juce::ScopedLock scope (lock);
    ++current;
    for (auto entry = pictures.begin(); entry != pictures.end();)
        entry = entry->second.showing + 1 < current ? pictures.erase (entry) : std::next (entry);
    return current;
}

juce::Image PictureCache::Take (const juce::String& key, juce::uint64 showing)
{
    const juce::ScopedLock scope (lock);
    const auto found = pictures.find (key);
    if (found == pictures.end())
        return {};
    // jmax keeps a newer showing's stamp when an older budget takes the picture.
    found->second.showing = juce::jmax (found->second.showing, showing);
    return found->second.picture;
}

void PictureCache::Keep (const juce::String& key, const juce::Image& picture, juce::uint64 showing)
{
    const juce::ScopedLock scope (lock);
    // A showing older than the previous one keeps nothing: its pictures would be let go already.
    if (showing + 1 < current)
        return;
    auto& entry = pictures[key];
    entry.picture = picture;
    entry.showing = juce::jmax (entry.showing, showing);
}
} // namespace tnv
