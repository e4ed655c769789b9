// Reading a firmware file on Windows: what the system offers at a path that is no firmware image
// (a folder, a device, a named pipe), files that change while they are read, and the ordinary
// files that must pass.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/firmware_file.h"
#include "test_platform.h"
#include "temp_dir.h"

using namespace orven;
using namespace std::chrono_literals;

namespace {

using test_support::TempDir;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Kind = FirmwareFileError;


// 31 is odd, so the values run through all 256 bytes before they repeat: 7, 38, 69 and on. A read
// that loses or doubles a few bytes no longer equals the pattern.
Bytes pattern(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return data;
}

// A named pipe with a server waiting for a client: what a path in \\.\pipe\ leads to.
class PipeServer {
public:
    // One instance is allowed under the name, and creation returns without waiting for a client.
    // Failure gives INVALID_HANDLE_VALUE, not null, so ok() and the destructor compare with that.
    explicit PipeServer(const std::wstring& name)
        : handle_(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr)) {}
    ~PipeServer() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    // The object owns the handle; a copy would close it a second time.
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Big enough to be read in several slices, so a change after the first read is seen.
constexpr std::size_t SEVERAL_SLICES = 200 * 1024;

// An ASSERT that fails leaves only this helper, so the caller goes on with its next case. The kind
// must match exactly, the words only as a part of the message.
void expect_refused(const fs::path& path, Kind kind, const char* words, const FirmwareReadHook& between_reads = {}) {
    auto reading = std::async(std::launch::async, [&] { return read_firmware_file(path, between_reads); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "the read does not end";
    const FirmwareImage result = reading.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.kind(), kind) << result.words();
    EXPECT_NE(result.words().find(words), std::string::npos) << result.words();
    const std::string sentence = firmware_file_sentence(path, result.error());
    EXPECT_NE(sentence.find("'" + path.filename().string() + "'"), std::string::npos) << sentence;
}

TEST(WindowsFirmwareFile, WhatIsNoFirmwareImageIsRefusedWithItsKind) {
    TempDir dir;
    // The folder bears the name of an image, so only what lies at the path can tell it apart.
    fs::create_directory(dir.path() / "fw.bin");
    // The process id keeps two test runs at the same time from asking for the same pipe name.
    const std::wstring pipe_name = L"\\\\.\\pipe\\orven-fw-" + std::to_wstring(::GetCurrentProcessId());
    PipeServer pipe(pipe_name);
    ASSERT_TRUE(pipe.ok());
    struct Case {
        const char* label;
        fs::path path;
        Kind kind;
        const char* words;
    };
    // The large file has 2097152 bytes, so the 1048576 its message must hold is not the file's own
    // size. The last case pins the limit from above; the test of ordinary files reads one of
    // exactly the limit.
    const Case cases[] = {
        {"missing", dir.path() / "gone.bin", Kind::not_found, "does not exist"},
        {"missing folder on the way", dir.path() / "no" / "fw.bin", Kind::not_found, "does not exist"},
        {"folder", dir.path() / "fw.bin", Kind::not_a_regular_file, "a folder"},
        {"device", "NUL", Kind::not_a_regular_file, "a device"},
        {"named pipe", fs::path(pipe_name), Kind::not_a_regular_file, "a named pipe"},
        {"two mebibytes", dir.write("huge.bin", Bytes(2 * 1024 * 1024, 1)), Kind::too_large, "1048576"},
        {"one byte over the limit", dir.write("over.bin", Bytes(FIRMWARE_SIZE_LIMIT + 1, 1)), Kind::too_large,
         "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expect_refused(c.path, c.kind, c.words);
    }
}

TEST(WindowsFirmwareFile, AFileThatChangesWhileItIsReadIsRefused) {
    TempDir dir;
    // The hook cuts the file from 204800 bytes to 100; a further call sets the same size again.
    const fs::path shrinking = dir.write("shrinking.bin", pattern(SEVERAL_SLICES));
    expect_refused(shrinking, Kind::changed_while_read, "changed while it was read",
                   [&](std::size_t) { fs::resize_file(shrinking, 100); });
    // Here the file starts at 100 bytes and each call of the hook appends four, so it is 104 bytes
    // long after the first.
    const fs::path growing = dir.write("growing.bin", pattern(100));
    expect_refused(growing, Kind::changed_while_read, "changed while it was read", [&](std::size_t) {
        std::ofstream(growing, std::ios::binary | std::ios::app) << "more";
    });
    const fs::path rewritten = dir.write("rewritten.bin", pattern(SEVERAL_SLICES));
    // The flag limits the hook to one rewrite, and the lambda is mutable because the flag is its
    // own copy.
    expect_refused(rewritten, Kind::changed_while_read, "changed while it was read",
                   [&, done = false](std::size_t) mutable {
                       if (done) return;
                       done = true;
                       // Same size, other bytes, a later modification time.
                       {
                           // Opening for both in and out keeps the content; out alone would empty
                           // the file and change its size. The first byte goes from 7 to 0x5A. The
                           // inner block closes the stream before the time is set, as a later
                           // flush could set it anew.
                           std::fstream f(rewritten, std::ios::binary | std::ios::in | std::ios::out);
                           f.put(static_cast<char>(0x5A));
                       }
                       fs::last_write_time(rewritten, fs::last_write_time(rewritten) + 60s);
                   });
}

TEST(WindowsFirmwareFile, OrdinaryFilesAreReadWholeUpToTheLimit) {
    TempDir dir;
    // Both ends count as ordinary: an empty file reads as an empty image, and one of exactly the
    // limit still passes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{64}, SEVERAL_SLICES,
                                   static_cast<std::size_t>(FIRMWARE_SIZE_LIMIT)}) {
        SCOPED_TRACE(size);
        const Bytes data = pattern(size);
        const fs::path p = dir.write("fw.bin", data);
        const FirmwareImage result = read_firmware_file(p);
        ASSERT_TRUE(result.ok()) << result.words();
        EXPECT_EQ(result.value(), data);
        // The check reports the size alone, which must agree with what the full read found.
        const FirmwareFileCheck check = check_firmware_file(p);
        ASSERT_TRUE(check.ok());
        EXPECT_EQ(check.value(), size);
    }
    // A name beyond ASCII, given as UTF-8 text as the window and the companion pass it on.
    {
        std::ofstream out(dir.path() / L"Firmware \u00fc\u00df.bin", std::ios::binary);
        out << "image";
    }
    const std::u8string folder = dir.path().u8string();
    // These bytes are the UTF-8 form of the wide name written above. u8string() yields char8_t,
    // hence the copy into a plain string.
    const std::string utf8_path = std::string(folder.begin(), folder.end()) + "\\Firmware \xC3\xBC\xC3\x9F.bin";
    const FirmwareImage by_name = read_firmware_file(path_from_utf8(utf8_path));
    ASSERT_TRUE(by_name.ok()) << by_name.words();
    EXPECT_EQ(by_name.value(), Bytes({'i', 'm', 'a', 'g', 'e'}));

    // Held open by another program (an editor) that lets others read: still readable.
    const fs::path held = dir.write("held.bin", pattern(10));
    // This handle has write access, so a reader that does not itself share writing would be turned
    // away by Windows with a sharing violation.
    const HANDLE editor = ::CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    // The result is judged only after the handle is closed, since a failing ASSERT returns at once
    // and would leave it open.
    const FirmwareImage result = read_firmware_file(held);
    ::CloseHandle(editor);
    ASSERT_TRUE(result.ok()) << result.words();
    EXPECT_EQ(result.value(), pattern(10));
}

}  // namespace
