// Identity replies matched with definition-provided patterns, the definition handed over as text (fuzz_identity's input).
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::IdentityFromMemory (data, size);
}
