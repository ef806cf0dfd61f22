// Vexor firmware: the first line, the chunks and the acknowledgements.
#include "fuzz/FirmwareFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunVexorFirmware (tnv::fuzz::ProcessEnvironment(), data, size);
}
