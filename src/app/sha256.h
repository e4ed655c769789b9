#pragma once
// SHA-256 of a byte stream, fed in pieces: the fingerprint of a firmware image, as a transfer sent
// it (the window tells it after an update) and as the companion's monitor reassembled it. The
// hashing itself is the system's crypto library (nettle on Linux, CNG on Windows); this is only
// the seam.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orven {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed since construction or the last reset, as 64 lower-case hex
    // digits; starts afresh afterwards.
    std::string finish_hex();
    void reset();

private:
    // The 32 bytes of the digest; starts afresh afterwards. Each system's file has its own.
    std::array<std::uint8_t, 32> finish();

    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` in one go.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace orven
