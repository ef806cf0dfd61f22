#pragma once

/** The fuzz programs' entry points: each runs one body of FuzzTargets.h or FirmwareFuzzTargets.h
    in the process environment. They are compiled once (FuzzEntries.cpp) into the library every
    fuzz program links, so that a fuzz_*.cpp program is only its LLVMFuzzerTestOneInput and the
    model's headers are not compiled again for each program. */

#include <cstddef>
#include <cstdint>

namespace tnv::fuzz::entry
{
using Entry = int (const std::uint8_t* data, std::size_t size);

Entry Definition, DefinitionFromMemory;
Entry Template, TemplateFromMemory;
Entry Identity, IdentityFromMemory;
Entry RepliesV1, RepliesV2;
Entry MovedControlV1, MovedControlV2;
Entry VexorFrame;
Entry HuaxinFirmware, HuaxinFromMemory;
Entry MidiPlusFirmware, MidiPlusFromMemory;
Entry VexorFirmware, VexorFromMemory;
Entry WorldeFirmware, WorldeFromMemory;
} // namespace tnv::fuzz::entry
