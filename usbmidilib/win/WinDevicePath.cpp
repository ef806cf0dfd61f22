/*
 * Parses the fixed prefix of a Windows device path into a USB vendor id and product id. A small
 * cursor type reads narrow and wide characters alike, widening each to char32_t. It treats the
 * path's terminator or its length limit as a 0 character, which no expected text matches. readIds
 * chains the cursor's steps in order, each one moving past what it accepted, and stops at the
 * first step that fails; both public overloads share that template.
 */
#include "win/WinDevicePath.h"

namespace
{
/** A reader over a path that ends at its terminator or its length. */
template <typename Char>
class PathReader
{
public:
    PathReader (const Char* p, std::size_t n) : text (p), length (n) {}

    bool literal (const char* expected)
    {
        // The position advances even past the character that fails to match; a failed match ends
        // the whole parse, so the cursor is not used after that.
        for (; *expected != 0; ++expected, ++pos)
            if (current() != static_cast<char32_t> (static_cast<unsigned char> (*expected)))
                return false;
        return true;
    }

    /** One to three characters of the letters given (upper case), in either case. */
    bool letters (const char* set)
    {
        int count = 0;
        // Stops after three characters or at the first character outside the set, so "USBX"
        // accepts "USB" and leaves the "X" for the next literal to reject.
        for (; count < 3 && inSet (toUpper (current()), set); ++count)
            ++pos;
        return count > 0;
    }

    /** One to four hexadecimal digits. */
    bool hex (unsigned short& value)
    {
        unsigned result = 0;
        int count = 0;
        // At most four digits keep the result within 16 bits: for "VID_12345&" it reads 0x1234,
        // and the following "&" check then fails on the 5.
        for (; count < 4; ++count, ++pos)
        {
            const auto c = toUpper (current());
            if (c >= '0' && c <= '9')
                result = result * 16 + (c - '0');
            else if (c >= 'A' && c <= 'F')
                result = result * 16 + (c - 'A' + 10);
            else
                break;
        }
        value = static_cast<unsigned short> (result);
        return count > 0;
    }

private:
    char32_t current() const { return pos < length && text[pos] != 0 ? static_cast<char32_t> (text[pos]) : 0; }

    static char32_t toUpper (char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

    static bool inSet (char32_t c, const char* set)
    {
        for (; c != 0 && *set != 0; ++set)
            if (c == static_cast<char32_t> (*set))
                return true;
        return false;
    }

    const Char* text;
    std::size_t length;
    std::size_t pos = 0;
};

template <typename Char>
bool readIds (const Char* path, std::size_t length, unsigned short& vid, unsigned short& pid)
{
    if (path == nullptr)
        return false;
    PathReader<Char> r (path, length);
    unsigned short v = 0, p = 0;
    const bool matched = r.literal ("\\\\?\\") && r.letters ("USB") && r.literal ("#")
                         && r.letters ("VID") && r.literal ("_") && r.hex (v) && r.literal ("&")
                         && r.letters ("PID") && r.literal ("_") && r.hex (p);
    // The outputs are written only on a full match; otherwise they keep the values the caller
    // passed in.
    if (matched)
    {
        vid = v;
        pid = p;
    }
    return matched;
}
} // namespace

bool WinDevicePath::ReadIds (const char* path, std::size_t length, unsigned short& vid, unsigned short& pid)
{
    return readIds (path, length, vid, pid);
}

bool WinDevicePath::ReadIds (const char16_t* path, std::size_t length, unsigned short& vid, unsigned short& pid)
{
    return readIds (path, length, vid, pid);
}
