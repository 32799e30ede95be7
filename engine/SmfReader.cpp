#include "engine/SmfReader.h"

namespace smf_detail
{
    namespace
    {
        bool read32 (const uint8_t*& data, size_t& size, uint32_t& value) noexcept
        {
            if (size < 4)
                return false;
            value = (static_cast<uint32_t> (data[0]) << 24) | (static_cast<uint32_t> (data[1]) << 16)
                  | (static_cast<uint32_t> (data[2]) << 8) | data[3];
            data += 4;
            size -= 4;
            return true;
        }

        bool read16 (const uint8_t*& data, size_t& size, uint32_t& value) noexcept
        {
            if (size < 2)
                return false;
            value = (static_cast<uint32_t> (data[0]) << 8) | data[1];
            data += 2;
            size -= 2;
            return true;
        }

        constexpr uint32_t tag (const char (&t)[5]) noexcept
        {
            return (static_cast<uint32_t> (static_cast<uint8_t> (t[0])) << 24) | (static_cast<uint32_t> (static_cast<uint8_t> (t[1])) << 16)
                 | (static_cast<uint32_t> (static_cast<uint8_t> (t[2])) << 8) | static_cast<uint8_t> (t[3]);
        }
    }

    bool readHeader (const uint8_t*& data, size_t& size, SmfHeader& header) noexcept
    {
        uint32_t chunk = 0;
        if (! read32 (data, size, chunk))
            return false;
        if (chunk != tag ("MThd"))
        {
            // A RIFF "RMID" wrapper: "MThd" within the next eight words.
            bool found = false;
            if (chunk == tag ("RIFF"))
                for (int i = 0; i < 8 && ! found; ++i)
                {
                    if (! read32 (data, size, chunk))
                        return false;
                    found = chunk == tag ("MThd");
                }
            if (! found)
                return false;
        }
        uint32_t length = 0, fileType = 0, tracks = 0, division = 0;
        if (! read32 (data, size, length) || length > size)
            return false;
        if (! read16 (data, size, fileType) || fileType > 2)
            return false;
        if (! read16 (data, size, tracks) || (fileType == 0 && tracks != 1))
            return false;
        if (! read16 (data, size, division))
            return false;
        // As JUCE does, the chunks start right after these six bytes whatever the length says.
        header.fileType = static_cast<int32_t> (fileType);
        header.numberOfTracks = static_cast<int32_t> (static_cast<int16_t> (tracks));
        header.timeFormat = static_cast<int32_t> (division);
        return true;
    }

    int32_t shortMessageLength (uint8_t status) noexcept
    {
        static const int8_t lengths[] = {
            3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
            3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
            3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
            3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
            2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
            2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
            3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
            1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
        };
        return lengths[status & 0x7f];
    }
}
