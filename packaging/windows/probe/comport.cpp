// Opens a COM port, sets 8N2 without flow control at 19200 and then at 250000 baud, and writes a
// block at each speed: "slow" and then every byte value 0..255 (raw mode passes them unchanged).
// With --pause it prints a line after each block and waits for a line on stdin, so the other end
// can read the line settings in between.
// Usage: probe_comport COM5 [--pause]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool fail(const char* what)
{
    std::printf("probe_comport: %s failed, error %lu\n", what, GetLastError());
    std::fflush(stdout);
    return false;
}

bool set_speed(HANDLE port, DWORD baud)
{
    if (!FlushFileBuffers(port))
        return fail("FlushFileBuffers");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return fail("GetCommState");
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb))
        return fail("SetCommState");
    DCB back{};
    back.DCBlength = sizeof back;
    if (!GetCommState(port, &back))
        return fail("GetCommState");
    std::printf("probe_comport: asked %lu baud, GetCommState says %lu baud, %u data bits, stop bits code %u, parity %u\n",
                baud, back.BaudRate, back.ByteSize, back.StopBits, back.Parity);
    return true;
}

bool write_all(HANDLE port, const unsigned char* data, DWORD size)
{
    DWORD written = 0;
    if (!WriteFile(port, data, size, &written, nullptr))
        return fail("WriteFile");
    if (written != size) {
        std::printf("probe_comport: wrote %lu of %lu bytes\n", written, size);
        return false;
    }
    return FlushFileBuffers(port) || fail("FlushFileBuffers");
}

void pause_if(bool pause, const char* where)
{
    std::printf("probe_comport: %s\n", where);
    std::fflush(stdout);
    if (pause) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            std::printf("probe_comport: no go-ahead on stdin\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: probe_comport COMn [--pause]\n");
        return 2;
    }
    const bool pause = argc > 2 && std::strcmp(argv[2], "--pause") == 0;
    const std::string name = argv[1];
    const std::wstring path = L"\\\\.\\" + std::wstring(name.begin(), name.end());

    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return fail("CreateFileW") ? 0 : 1;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 2000;
    bool ok = SetCommTimeouts(port, &timeouts) || fail("SetCommTimeouts");

    const unsigned char slow[] = {'s', 'l', 'o', 'w'};
    ok = ok && set_speed(port, 19200) && write_all(port, slow, sizeof slow);
    if (ok)
        pause_if(pause, "19200 written");

    unsigned char every[256];
    for (int i = 0; i < 256; ++i)
        every[i] = static_cast<unsigned char>(i);
    ok = ok && set_speed(port, 250000) && write_all(port, every, sizeof every);
    if (ok)
        pause_if(pause, "250000 written");

    CloseHandle(port);
    return ok ? 0 : 1;
}
