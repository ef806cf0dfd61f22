#pragma once

#include <cstdio>
#include <string>

namespace tnv::test
{
/** The interface path Windows gives a USB device in its device-change broadcasts, with this
    vendor and product id. */
inline std::string UsbInterfacePath (unsigned short vid, unsigned short pid)
{
    char text[160];
    std::snprintf (text, sizeof (text), "\\\\?\\USB#VID_%04X&PID_%04X#5&2f6a1b0&0&3#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", vid, pid);
    return text;
}
} // namespace tnv::test
