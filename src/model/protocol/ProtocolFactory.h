#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tnv
{
class IProtocol;

/** Creates the protocol object for a definition's "protocol" text ("orvalen_v1", "orvalen_v2",
    "vexor"); null for any other text. Called after the definition's items and ids are
    loaded, which the protocols' constructors read. */
std::unique_ptr<IProtocol> CreateProtocol (const juce::String& protocolName);
} // namespace tnv
