// Huaxin firmware: packing, packets and acknowledgements.
#include "fuzz/FirmwareFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return tnv::fuzz::RunHuaxinFirmware (tnv::fuzz::ProcessEnvironment(), data, size);
}
