/*
 * Maps a definition's protocol text to a new protocol object and tells whether that protocol can
 * send global values; only the exact lowercase names match.
 */
#include "model/protocol/ProtocolFactory.h"

#include "model/protocol/IProtocol.h"
#include "model/protocol/OrvalenProtocolv1.h"
#include "model/protocol/OrvalenProtocolv2.h"
#include "model/protocol/VexorProtocol.h"

namespace tnv
{
std::unique_ptr<IProtocol> CreateProtocol (const juce::String& protocolName)
{
    if (protocolName == "orvalen_v1")
        return std::make_unique<OrvalenProtocolv1>();
    if (protocolName == "orvalen_v2")
        return std::make_unique<OrvalenProtocolv2>();
    if (protocolName == "vexor")
        return std::make_unique<VexorProtocol>();
    // Unknown or differently cased names give null.
    return nullptr;
}

bool SendsGlobalValues (const juce::String& protocolName)
{
    return protocolName != "vexor";
}
} // namespace tnv
