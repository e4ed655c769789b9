// The system-independent part of SHA-256: the digest as text. The hashing itself is nettle's
// (sha256_nettle.cpp) or Windows' CNG (sha256_win.cpp).

#include "app/sha256.h"

namespace orven {

std::string Sha256::finish_hex() {
    const std::array<std::uint8_t, 32> digest = finish();
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (std::uint8_t b : digest) {
        text += HEX[b >> 4];
        text += HEX[b & 0x0F];
    }
    return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

}  // namespace orven
