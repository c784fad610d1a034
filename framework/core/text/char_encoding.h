#pragma once
// The five text encodings. A string leaves every question about its bytes to its encoding: sizes,
// writing, reading forwards and backwards, counting, and how bad data is passed over. Texts are
// byte ranges (data, len); positions are byte offsets; -1 means no position. Encodings are
// stateless and immortal, so any operation may run on any thread at any time.
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct ICharEncoding : virtual IBase
{
    virtual std::uint32_t getId() const = 0;
    virtual const char* getName() const = 0;
    virtual std::int32_t maxCharSize() const = 0;
    // Writes cp at pos; returns the position after it, or pos when cp cannot be held or does not
    // fit into bufferLen.
    virtual std::int32_t encode(std::uint32_t cp, void* buffer, std::int32_t bufferLen, std::int32_t pos) const = 0;
    // 0 when the encoding cannot hold cp.
    virtual std::int32_t encodedSize(std::uint32_t cp) const = 0;
    virtual std::int32_t charSizeAt(const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Valid characters from pos to len; invalid units are not counted.
    virtual std::int32_t countChars(const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Bytes before the zero character.
    virtual std::int32_t measure(const void* data) const = 0;
    // Offset after the first n characters (0 for n = 0); -1 when the text holds fewer.
    virtual std::int32_t offsetOfChar(const void* data, std::int32_t len, std::int32_t n) const = 0;
    virtual std::int32_t nextCharStart(const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Strict: the character starting exactly at pos; returns the offset after it.
    virtual std::int32_t decodeAt(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Lenient: the first valid character at or after pos.
    virtual std::int32_t decodeNext(std::uint32_t& cp, const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Whether the four backward operations below work; where they do not, they throw.
    virtual bool canDecodeBackward() const = 0;
    virtual std::int32_t previousCharStart(const void* data, std::int32_t len, std::int32_t pos) const = 0;
    // Strict: the character that ends exactly at pos; returns its start.
    virtual std::int32_t decodeBefore(std::uint32_t& cp, const void* data, std::int32_t len,
                                      std::int32_t pos) const = 0;
    // Lenient: the last valid character before pos; returns its start.
    virtual std::int32_t decodePrevious(std::uint32_t& cp, const void* data, std::int32_t len,
                                        std::int32_t pos) const = 0;
    // Up to n characters with decodeNext; offsets (may be null) get the position each decode
    // started from. Returns the position after the last one.
    virtual std::int32_t decodeForward(std::uint32_t* cps, std::int32_t n, std::int32_t& count, const void* data,
                                       std::int32_t len, std::int32_t pos, std::int32_t* offsets) const = 0;
    // Up to n characters with decodePrevious; offsets get each start. Returns the last start.
    virtual std::int32_t decodeBackward(std::uint32_t* cps, std::int32_t n, std::int32_t& count, const void* data,
                                        std::int32_t len, std::int32_t pos, std::int32_t* offsets) const = 0;
};

// The operations every encoding shares unless it knows a shorter way.
class CCharEncodingBase : public CObject, public ICharEncoding
{
public:
    std::int32_t countChars(const void* data, std::int32_t len, std::int32_t pos) const override;
    std::int32_t decodeForward(std::uint32_t* cps, std::int32_t n, std::int32_t& count, const void* data,
                               std::int32_t len, std::int32_t pos, std::int32_t* offsets) const override;
    std::int32_t decodeBackward(std::uint32_t* cps, std::int32_t n, std::int32_t& count, const void* data,
                                std::int32_t len, std::int32_t pos, std::int32_t* offsets) const override;
};

// The ids read as text in little-endian byte order.
inline constexpr std::uint32_t kCodePageEncodingId = 0x47504443; // "CDPG"
inline constexpr std::uint32_t kUTF8EncodingId = 0x38465455;     // "UTF8"
inline constexpr std::uint32_t kLatin1EncodingId = 0x3154414C;   // "LAT1"
inline constexpr std::uint32_t kUTF16EncodingId = 0x36314655;    // "UF16"
inline constexpr std::uint32_t kUTF32EncodingId = 0x32334655;    // "UF32"

// Each accessor answers the one process-wide instance; it is never destroyed.
ICharEncoding* getCodePageEncoding();
ICharEncoding* getUTF8Encoding();
ICharEncoding* getLatin1Encoding();
// Units are char16_t in machine byte order.
ICharEncoding* getUTF16Encoding();
ICharEncoding* getUTF32Encoding();

} // namespace peru
