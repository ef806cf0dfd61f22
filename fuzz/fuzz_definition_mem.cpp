// Device definition pairs handed to the device model as text (fuzz_definition's input, no files).
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::DefinitionFromMemory (data, size);
}
