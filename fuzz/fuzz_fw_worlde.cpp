// Worlde firmware: paging, data notes and answers.
#include "fuzz/FirmwareFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunWorldeFirmware (tnv::fuzz::ProcessEnvironment(), data, size);
}
