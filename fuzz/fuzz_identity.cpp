// Identity replies matched with definition-provided patterns.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunIdentity (tnv::fuzz::ProcessEnvironment(), data, size);
}
