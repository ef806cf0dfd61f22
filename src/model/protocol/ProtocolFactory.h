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

/** False for a protocol that has no way to send the values of a definition's global fields:
    "vexor", whose template block holds the items' records only. True for any other text. */
bool SendsGlobalValues (const juce::String& protocolName);
} // namespace tnv
