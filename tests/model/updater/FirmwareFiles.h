/*
 * Helpers the updater tests share to build firmware files and compare bytes: a repeatable byte
 * pattern, writers that replace a file's contents and return the file, one MIDIPlus record with
 * its length and check word, upper-case hex text, concatenation, and the raw bytes of a MIDI
 * message.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tnv::test
{
using ByteVector = std::vector<std::uint8_t>;

/** Bytes 0 to n - 1 of a fixed pattern that takes every byte value. */
inline ByteVector PatternBytes (size_t n, int seed = 0)
{
    ByteVector bytes (n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (std::uint8_t) ((i * 37 + 11 + (size_t) seed * 101 + i / 256) & 0xff);
    return bytes;
}

inline juce::File WriteBytes (const juce::File& file, const ByteVector& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

inline juce::File WriteText (const juce::File& file, const juce::String& text)
{
    file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return file;
}

/** One MIDIPlus record: big-endian length (data + 2), the data, the check word low byte first. */
inline ByteVector MidiPlusRecord (const ByteVector& data)
{
    const auto length = data.size() + 2;
    ByteVector record { (std::uint8_t) (length >> 8), (std::uint8_t) (length & 0xff) };
    record.insert (record.end(), data.begin(), data.end());
    std::uint16_t sum = 0;
    for (auto b : data)
        sum = (std::uint16_t) (sum + b);
    // The check word makes the data bytes plus the check sum to 0 modulo 65536: data 01 02 sums to
    // 3, the check is 0xFFFD, and the record is 00 04 01 02 FD FF.
    const auto check = (std::uint16_t) (0x10000 - sum);
    record.push_back ((std::uint8_t) (check & 0xff));
    record.push_back ((std::uint8_t) (check >> 8));
    return record;
}

inline juce::String Hex (const ByteVector& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0).toUpperCase();
}

inline ByteVector Concat (std::initializer_list<ByteVector> parts)
{
    ByteVector all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

inline ByteVector MessageBytes (const juce::MidiMessage& m)
{
    return ByteVector (m.getRawData(), m.getRawData() + m.getRawDataSize());
}
} // namespace tnv::test
