// Device definition pairs (.json and .ui) loaded into the device model.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::entry::Definition (data, size);
}
