#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** The whole-configuration transfers between the editor and the device, as the preset
    controller uses them. Memory 0 is the working memory. Each call shows its own errors. */
class Transfers
{
public:
    virtual ~Transfers() = default;

    /** Sends the editor's values to the device and, for n > 0, stores them into memory n. */
    virtual juce::Result Store (int memory) = 0;

    /** Reads the device's configuration into the editor, first recalling memory n into the
        working memory when n > 0. */
    virtual juce::Result Recall (int memory) = 0;
};
} // namespace tnv
