/*
 * Runs SHA-256 on one nettle context held behind state_; construction, reset and finish each leave
 * that context ready for a new message.
 */
#include "app/sha256.h"

#include <nettle/sha2.h>

#include <array>

namespace orven {

// Defined ahead of the defaulted destructor and moves, because unique_ptr needs the complete type
// to delete it.
struct Sha256::State {
    sha256_ctx ctx{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->ctx); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) sha256_update(&state_->ctx, bytes.size(), bytes.data());
}

void Sha256::reset() { sha256_init(&state_->ctx); }

std::array<std::uint8_t, 32> Sha256::finish() {
    static_assert(SHA256_DIGEST_SIZE == 32);
    std::array<std::uint8_t, 32> digest{};
    sha256_digest(&state_->ctx, digest.size(), digest.data());  // also starts afresh
    return digest;
}

}  // namespace orven
