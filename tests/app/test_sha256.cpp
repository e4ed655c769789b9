// SHA-256 through the system's library: the standard's known answers, and a digest fed in pieces
// equal to the one taken in one go.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/sha256.h"

using namespace orven;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Sha256, KnownAnswers) {
    struct Row {
        const char* input;
        const char* digest;
    };
    // FIPS 180-2, appendix B, and the empty message.
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(sha256_hex(bytes(row.input)), row.digest);
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWholeAndFinishStartsAfresh) {
    std::vector<std::uint8_t> image(1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Sha256 hash;
    for (std::size_t at = 0; at < image.size(); at += 64) {
        hash.update(std::span<const std::uint8_t>(image).subspan(at, std::min<std::size_t>(64, image.size() - at)));
    }
    EXPECT_EQ(hash.finish_hex(), sha256_hex(image));
    hash.update(bytes("abc"));
    EXPECT_EQ(hash.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
