// Vexor frame decoding and acknowledgements.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunVexorFrame (tnv::fuzz::ProcessEnvironment(), data, size);
}
