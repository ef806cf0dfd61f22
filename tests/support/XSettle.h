#pragma once

// Waiting for the framework to have handled every X event the server has sent the program, for
// tests whose outcome depends on the order of window-system events (focus changes) and messages.
#include <functional>

namespace tnv::test
{
/** Runs the message loop until the condition holds once every event the X server has sent the
    framework's connection so far has been handled, or the time passed. Linux only. */
bool PumpUntilXSettled (const std::function<bool()>& condition, int timeoutMs = 5000);
} // namespace tnv::test
