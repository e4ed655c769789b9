// Reading a firmware file: one table of hostile files (what the system offers at a path that is
// no firmware image, and files that change while they are read), each ending in bounded time
// with its kind and a message that names the file; and the ordinary files that must pass.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/firmware_file.h"
#include "temp_dir.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

using test_support::TempDir;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Kind = FirmwareFileError;


Bytes pattern(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return data;
}

void append(const fs::path& p, const Bytes& data) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file prepared by the case, and what happens to it between two reads (if anything).
struct Prepared {
    fs::path path;
    FirmwareReadHook between_reads;
};

struct HostileCase {
    const char* label;
    std::function<Prepared(const TempDir&)> prepare;  // empty path: not possible here (skipped)
    Kind kind;
    const char* words;  // part of the message
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

// Big enough to be read in several slices, so a change after the first read is seen.
constexpr std::size_t SEVERAL_SLICES = 200 * 1024;

const HostileCase HOSTILE[] = {
    {"missing", [](const TempDir& d) { return Prepared{d.path() / "gone.bin", {}}; }, Kind::not_found, "does not exist"},
    {"folder",
     [](const TempDir& d) {
         fs::create_directory(d.path() / "fw.bin");
         return Prepared{d.path() / "fw.bin", {}};
     },
     Kind::not_a_regular_file, "a folder"},
    {"named_pipe_without_a_writer",
     [](const TempDir& d) {
         const fs::path p = d.path() / "pipe.bin";
         if (::mkfifo(p.c_str(), 0600) != 0) return Prepared{};
         return Prepared{p, {}};
     },
     Kind::not_a_regular_file, "named pipe"},
    {"endless_device", [](const TempDir&) { return Prepared{"/dev/zero", {}}; }, Kind::not_a_regular_file,
     "a device"},
    {"size_zero_but_content", [](const TempDir&) { return Prepared{"/proc/self/pagemap", {}}; },
     Kind::changed_while_read, "does not match its size"},
    {"two_mebibytes", [](const TempDir& d) { return Prepared{d.write("huge.bin", Bytes(2 * 1024 * 1024, 1)), {}}; },
     Kind::too_large, "1048576"},
    {"one_byte_over_the_limit",
     [](const TempDir& d) { return Prepared{d.write("over.bin", Bytes(FIRMWARE_SIZE_LIMIT + 1, 1)), {}}; },
     Kind::too_large, "too large"},
    {"no_permission",
     [](const TempDir& d) {
         if (::geteuid() == 0) return Prepared{};  // root reads anything
         const fs::path p = d.write("locked.bin", Bytes(10, 1));
         fs::permissions(p, fs::perms::none);
         return Prepared{p, {}};
     },
     Kind::unreadable, "Permission denied"},
    {"read_refused_by_the_system", [](const TempDir&) { return Prepared{"/proc/self/mem", {}}; }, Kind::unreadable,
     "could not be read: "},
    {"truncated_while_read",
     [](const TempDir& d) {
         const fs::path p = d.write("fw.bin", pattern(SEVERAL_SLICES));
         return Prepared{p, [p](std::size_t) { fs::resize_file(p, 100); }};
     },
     Kind::changed_while_read, "changed while it was read"},
    {"grown_while_read",
     [](const TempDir& d) {
         const fs::path p = d.write("fw.bin", pattern(100));
         return Prepared{p, [p](std::size_t) { append(p, Bytes(10, 0xAA)); }};
     },
     Kind::changed_while_read, "changed while it was read"},
    {"rewritten_while_read",
     [](const TempDir& d) {
         const fs::path p = d.write("fw.bin", pattern(SEVERAL_SLICES));
         return Prepared{p, [p, done = false](std::size_t) mutable {
                             if (done) return;
                             done = true;
                             // Same size, other bytes, a later modification time.
                             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
                             f.seekp(0);
                             f.put(static_cast<char>(0x5A));
                             f.close();
                             const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 60, 0}};
                             ::utimensat(AT_FDCWD, p.c_str(), later, 0);
                         }};
     },
     Kind::changed_while_read, "changed while it was read"},
};

class HostileFirmwareFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFirmwareFile, IsRefusedInBoundedTimeWithItsKindAndTheFileNamed) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const Prepared prepared = c.prepare(dir);
    if (prepared.path.empty()) GTEST_SKIP() << "not possible for this user";

    auto reading = std::async(std::launch::async, [&] { return read_firmware_file(prepared.path, prepared.between_reads); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "the read does not end";
    const FirmwareImage result = reading.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.kind(), c.kind) << result.words();
    EXPECT_NE(result.words().find(c.words), std::string::npos) << result.words();
    const std::string sentence = firmware_file_sentence(prepared.path, result.error());
    EXPECT_NE(sentence.find("'" + prepared.path.filename().string() + "'"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(result.words()), std::string::npos) << sentence;

    if (!prepared.between_reads) {
        // The check before confirmation says the same.
        const FirmwareFileCheck check = check_firmware_file(prepared.path);
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(check.error(), result.error());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFirmwareFile, testing::ValuesIn(HOSTILE),
                         [](const testing::TestParamInfo<HostileCase>& row) { return std::string(row.param.label); });

// A file that passed the check and was then swapped for a named pipe: the read refuses the pipe
// instead of waiting for a writer.
TEST(FirmwareFileSwap, APipeSwappedInAfterTheCheckIsRefused) {
    TempDir dir;
    const fs::path p = dir.write("fw.bin", pattern(300));
    const FirmwareFileCheck check = check_firmware_file(p);
    ASSERT_TRUE(check.ok()) << check.words();
    EXPECT_EQ(check.value(), 300u);

    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] { return read_firmware_file(p); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "the read waits for a writer";
    const FirmwareImage result = reading.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.kind(), Kind::not_a_regular_file);
}

TEST(FirmwareFileRead, OrdinaryFilesAreReadWholeUpToTheLimit) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{64}, SEVERAL_SLICES,
                                   static_cast<std::size_t>(FIRMWARE_SIZE_LIMIT)}) {
        SCOPED_TRACE(size);
        const Bytes data = pattern(size);
        const fs::path p = dir.write("fw.bin", data);
        const FirmwareImage result = read_firmware_file(p);
        ASSERT_TRUE(result.ok()) << result.words();
        EXPECT_EQ(result.value(), data);
        const FirmwareFileCheck check = check_firmware_file(p);
        ASSERT_TRUE(check.ok());
        EXPECT_EQ(check.value(), size);
    }
    // Through a symbolic link: the file it names.
    const fs::path target = dir.write("real.bin", pattern(10));
    fs::create_symlink(target, dir.path() / "link.bin");
    const FirmwareImage linked = read_firmware_file(dir.path() / "link.bin");
    ASSERT_TRUE(linked.ok()) << linked.words();
    EXPECT_EQ(linked.value(), pattern(10));
}

}  // namespace
