#pragma once

#include <juce_core/juce_core.h>

namespace tnv
{
/** The kinds of user and device actions that wait while a transfer with the device runs
    (MainController::WaitForTransfer). One action of each kind and target waits at most: a
    later one of the same kind on the same target (a memory, a template) replaces it. */
enum class HeldAction
{
    deviceChoice,
    sync,
    firmwareUpgrade,
    quit,
    deviceChange,
    store,
    recall,
    templateLoad,
    /** Any other command of the user's (New, Delete, Save, Import, About...). */
    command,
    /** A command that only changes what a view shows (the MIDI console): it waits behind the
        actions given before it, but not for a transfer alone, which it cannot disturb. */
    view
};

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
