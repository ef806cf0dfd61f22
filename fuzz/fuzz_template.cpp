// Template files loaded into the editor.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunTemplate (tnv::fuzz::ProcessEnvironment(), data, size);
}
