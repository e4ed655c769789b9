/*
 * Computes SHA-256 through CNG, with an algorithm provider and a hash object created from it held
 * behind state_. Updates feed the hash object in bounded chunks. Finishing reads the digest and
 * then goes through reset, which replaces only the hash object and keeps the provider open for the
 * next message.
 */
#include "app/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace orven {

namespace {

constexpr std::size_t DIGEST_SIZE = 32;

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;

    State() { open(); }
    // The hash object goes before the provider it was created from.
    ~State() {
        close();
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }

    BCRYPT_ALG_HANDLE algorithm = nullptr;

    void open() {
        if (!algorithm && BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
            algorithm = nullptr;
            throw std::runtime_error("SHA-256 is not available (BCryptOpenAlgorithmProvider failed)");
        }
        if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
            throw std::runtime_error("SHA-256 is not available (BCryptCreateHash failed)");
        }
    }
    void close() {
        if (hash) BCryptDestroyHash(hash);
        hash = nullptr;
    }

};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes at most ULONG bytes at a time.
    while (!bytes.empty()) {
        // 1 GiB fits a ULONG, so a span of 2.5 GiB takes three calls: 1, 1 and 0.5 GiB.
        const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(n), 0);
        bytes = bytes.subspan(n);
    }
}

void Sha256::reset() {
    state_->close();
    state_->open();
}

std::array<std::uint8_t, 32> Sha256::finish() {
    static_assert(DIGEST_SIZE == 32);
    std::array<std::uint8_t, 32> digest{};
    BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    // The hash object was created without the reusable flag, so once finished it takes no more
    // data and the next message needs a new one.
    reset();
    return digest;
}

}  // namespace orven
