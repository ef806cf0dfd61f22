#pragma once

#include <juce_core/juce_core.h>

namespace tnv::bench
{
/** A scratch copy of the sample data, made the program's data folder while the object lives and
    deleted with it, so that a benchmark changes nothing in the repository. */
class ScratchSampleData
{
public:
    /** Copies the sample data folder `path` (relative to the current folder), or the source
        tree's "data" when `path` is null. Prints why on stderr when it cannot. */
    explicit ScratchSampleData (const char* path);
    ~ScratchSampleData();

    ScratchSampleData (const ScratchSampleData&) = delete;
    ScratchSampleData& operator= (const ScratchSampleData&) = delete;

    /** False when there was no sample data to copy or the copy failed. */
    bool IsReady() const { return ready; }

private:
    juce::File scratch;
    bool ready = false;
};
} // namespace tnv::bench
