// Device definition pairs (.json and .ui) loaded into the device model.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunDefinition (tnv::fuzz::ProcessEnvironment(), data, size);
}
