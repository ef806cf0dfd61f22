#pragma once

#include <cstddef>

/** Reads the USB vendor and product ids out of a Windows device path, as a device-change
    broadcast (narrow) or a MIDI device's interface query (wide) gives it:
    "\\?\" then one to three of the letters U, S, B, "#", one to three of V, I, D, "_", one to four
    hexadecimal digits (the vendor id), "&", one to three of P, I, D, "_", one to four hexadecimal
    digits (the product id); letters in either case; the rest of the path is not examined. Both a
    device's own path (USB#VID_xxxx&PID_yyyy#serial#{class}) and one of its interfaces'
    (usb#vid_xxxx&pid_yyyy&mi_00#...) match.

    The path is read up to its terminator or length characters, whichever comes first.
*/
struct WinDevicePath
{
    static bool ReadIds (const char* path, std::size_t length, unsigned short& vid, unsigned short& pid);
    static bool ReadIds (const char16_t* path, std::size_t length, unsigned short& vid, unsigned short& pid);
};
