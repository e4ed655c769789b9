/*
 * Computes SHA-256 with Nettle, whose context stays inside State. Bytes gather over any number of
 * updates until finish_hex turns the digest into 64 lowercase hex digits and leaves the object
 * ready for the next message.
 */
#include "cli/sha256.h"

#include <nettle/sha2.h>

#include <array>

namespace orven {

struct Sha256::State {
    sha256_ctx ctx{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->ctx); }
Sha256::~Sha256() = default;
// A moved-from object has no State left: assign to it before calling anything else.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) sha256_update(&state_->ctx, bytes.size(), bytes.data());
}

void Sha256::reset() { sha256_init(&state_->ctx); }

std::string Sha256::finish_hex() {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&state_->ctx, digest.size(), digest.data());  // also starts afresh
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (std::uint8_t b : digest) {
        // High half first: 0xA5 becomes "a5".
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
