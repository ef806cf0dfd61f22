#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace tnv
{
/** The decoded pictures of the resource folder, shared by every editor and device choice that
    shows the same content, under a key of the file's bytes.

    Each budget of pictures (PictureBudget) starts a showing of its own. A picture is kept for
    the showing that last took it and the one after it, and let go when a later showing starts:
    the memory held stays within about two budgets whatever the order and pace of device
    choices, where a cache that keeps pictures for a time after their last use would hold every
    definition chosen within that time. PictureFile asks for a picture only once its budget has
    taken its pixels, so a refused picture keeps nothing alive.
*/
class PictureCache
{
public:
    static PictureCache& GetInstance();

    /** Starts a showing and gives its number; the pictures no showing since the previous one
        took are let go. */
    juce::uint64 Begin();

    /** The picture of that content, or a null image; a picture found is kept for `showing`. */
    juce::Image Take (const juce::String& key, juce::uint64 showing);
    /** Keeps a picture just decoded for `showing`. */
    void Keep (const juce::String& key, const juce::Image& picture, juce::uint64 showing);

private:
    struct Entry
    {
        juce::Image picture;
        juce::uint64 showing = 0;
    };

    juce::CriticalSection lock;
    juce::uint64 current = 0;
    std::map<juce::String, Entry> pictures;
};
} // namespace tnv
