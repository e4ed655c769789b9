// The serial port on Windows: a COM port opened through CreateFileW("\\.\COMn") for overlapped
// I/O, so that every write waits with the line's deadline and can be called off; the line is set
// through a DCB (8 data bits, no parity, two stop bits, no flow control) for every rate change.
//
// Errors carry POSIX errno values (see serial_port.h), translated from the system's error codes;
// the message holds the system's own text.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "line/serial_port.h"
#include "line/win_text.h"

namespace orven {

namespace {

using win::system_text;
using win::widen;

// The errno the cable sorts failures by. A COM port that another program holds is refused with
// "access denied" (Windows opens serial ports exclusively): that is a busy port, not a missing
// permission.
int errno_of(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_HANDLE:
            return ENOTTY;
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE:
        case ERROR_COUNTER_TIMEOUT:
            return EIO;
        default:
            return 0;  // shown as "other", with the system's text
    }
}

[[noreturn]] void throw_os(const std::string& what, DWORD code) {
    throw SerialError(SerialError::Kind::os, what + ": " + system_text(code), errno_of(code));
}

// Milliseconds until `deadline` for a wait, rounded up so that a wait never ends before it; 0
// once it has passed.
DWORD wait_ms_until(Deadline deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, 60 * 60 * 1000));
}

// A rate read back within this share of the asked one is what the driver could make of it
// (some drivers report the divisor's actual rate); anything further off counts as refused.
constexpr double RATE_TOLERANCE = 0.03;

// Whether this process runs under wine (its ntdll says so).
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine maps a COM port onto a Unix terminal and cannot set a rate the terminal has no constant
// for: it sets 38400 instead and reports that. The wire tests under wine (a COM port on a
// pseudo-terminal) ask for the rate's read-back to be skipped with ORVEN_WINE_SKIP_RATE_READBACK=1;
// only under wine is it honoured, so that on Windows a driver that did not take the rate is
// always caught.
bool skip_rate_readback() {
    static const bool skip = [] {
        const char* value = std::getenv("ORVEN_WINE_SKIP_RATE_READBACK");
        return value != nullptr && std::string(value) == "1" && under_wine();
    }();
    return skip;
}

// An event for overlapped I/O, closed with its owner.
class Event {
public:
    Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

class WinSerialPort final : public SerialPort {
public:
    ~WinSerialPort() override { close(); }

    void open(const std::string& name) override {
        if (name.empty()) throw SerialError(SerialError::Kind::caller, "no port name given");
        if (handle_ != INVALID_HANDLE_VALUE)
            throw SerialError(SerialError::Kind::caller, "port " + name_ + " is already open");

        // "\\.\COM12": the device namespace, which COM10 and above need and which never names a
        // file of the same name in the current folder. A name given in that form is kept.
        const std::wstring path = name.rfind("\\\\.\\", 0) == 0 ? widen(name) : L"\\\\.\\" + widen(name);
        // No sharing: serial ports are exclusive on Windows anyway, and a second opener is
        // refused while this one holds the port.
        HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) throw_os("cannot open " + name, ::GetLastError());

        try {
            if (::GetFileType(handle) != FILE_TYPE_CHAR) {
                throw SerialError(SerialError::Kind::os, name + " is not a serial port", ENOTTY);
            }
            DCB dcb{};
            dcb.DCBlength = sizeof dcb;
            if (!::GetCommState(handle, &dcb)) {
                const DWORD code = ::GetLastError();
                throw SerialError(SerialError::Kind::os, name + " is not a serial port: " + system_text(code), ENOTTY);
            }
            // Nothing is read; a read would return at once. Writes wait with their own deadlines
            // (below), so the driver's write time-outs are off.
            COMMTIMEOUTS timeouts{};
            timeouts.ReadIntervalTimeout = MAXDWORD;
            if (!::SetCommTimeouts(handle, &timeouts)) throw_os("cannot configure " + name, ::GetLastError());
            apply_line(handle, name, dcb, DEFAULT_RATE);
            // Whatever an earlier user left in the driver's queues is not ours to send.
            ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
        } catch (...) {
            ::CloseHandle(handle);
            throw;
        }
        handle_ = handle;
        name_ = name;
        rate_ = static_cast<int>(DEFAULT_RATE);
    }

    void close() noexcept override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        // Output the driver still holds is dropped: a line that has stopped must not hold the
        // close. A write in progress (there is none: the cable serialises) would be called off.
        ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        name_.clear();
    }

    bool is_open() const override { return handle_ != INVALID_HANDLE_VALUE; }

    void set_baud_rate(int baud, Deadline deadline) override {
        require_open();
        if (baud <= 0) throw SerialError(SerialError::Kind::caller, "bad baud rate " + std::to_string(baud));
        // The rate must not change under bytes still on their way out.
        drain(deadline);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle_, &dcb)) throw_os("cannot read the settings of " + name_, ::GetLastError());
        apply_line(handle_, name_, dcb, static_cast<DWORD>(baud));
        rate_ = baud;
    }

    void write_all(std::span<const std::uint8_t> data, Deadline deadline) override {
        require_open();
        std::size_t done = 0;
        while (done < data.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
            const DWORD written = write_some(data.data() + done, chunk, deadline);
            done += written;
            if (done < data.size() && std::chrono::steady_clock::now() >= deadline) {
                throw SerialError(SerialError::Kind::timeout,
                                  std::to_string(data.size() - done) + " of " + std::to_string(data.size()) +
                                      " bytes were not taken by " + name_ + " in time");
            }
        }
    }

    void drain(Deadline deadline) override {
        require_open();
        // The driver's output queue first, watched with a deadline: FlushFileBuffers itself has
        // no time-out.
        for (;;) {
            DWORD errors = 0;
            COMSTAT status{};
            if (!::ClearCommError(handle_, &errors, &status))
                throw_os("waiting for output on " + name_ + " failed", ::GetLastError());
            if (status.cbOutQue == 0) break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                throw SerialError(SerialError::Kind::timeout, name_ + " did not send its last " +
                                                                  std::to_string(status.cbOutQue) + " bytes in time");
            }
            const auto nap = std::clamp<std::chrono::steady_clock::duration>(
                wire_time(status.cbOutQue, rate_), std::chrono::microseconds(200), std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
        }
        // Then what the hardware still holds: the driver returns once it has left.
        if (!::FlushFileBuffers(handle_)) throw_os("waiting for output on " + name_ + " failed", ::GetLastError());
    }

private:
    // The line's rate from opening until the first send sets its own.
    static constexpr DWORD DEFAULT_RATE = 250000;

    // Sets 8N2 without flow control at `baud` and checks the rate the driver took.
    static void apply_line(HANDLE handle, const std::string& name, DCB& dcb, DWORD baud) {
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
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        // Unused without XON/XOFF, but some drivers refuse a DCB whose two characters are equal.
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        if (!::SetCommState(handle, &dcb)) {
            const DWORD code = ::GetLastError();
            // The driver's answer to a rate (or a setting) it cannot make.
            if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED) {
                throw SerialError(SerialError::Kind::unsupported,
                                  name + " refused " + std::to_string(baud) + " baud: " + system_text(code));
            }
            throw_os("cannot set " + std::to_string(baud) + " baud on " + name, code);
        }
        DCB back{};
        back.DCBlength = sizeof back;
        if (!::GetCommState(handle, &back)) throw_os("cannot read the settings of " + name, ::GetLastError());
        const double off = std::abs(static_cast<double>(back.BaudRate) - baud) / baud;
        if (off > RATE_TOLERANCE && !skip_rate_readback()) {
            throw SerialError(SerialError::Kind::unsupported, name + " refused " + std::to_string(baud) +
                                                                  " baud (driver set " +
                                                                  std::to_string(back.BaudRate) + ")");
        }
        if (back.ByteSize != 8 || back.Parity != NOPARITY || back.StopBits != TWOSTOPBITS) {
            throw SerialError(SerialError::Kind::unsupported, name + " cannot send 8 data bits without parity "
                                                                     "and with two stop bits");
        }
    }

    // One overlapped write, waited for until `deadline`; what the driver took. A write still
    // running at the deadline is called off (what it had sent by then is counted).
    DWORD write_some(const std::uint8_t* bytes, DWORD size, Deadline deadline) {
        Event event;
        if (event.get() == nullptr) throw_os("write to " + name_ + " failed", ::GetLastError());
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        DWORD written = 0;
        if (::WriteFile(handle_, bytes, size, &written, &overlapped)) return written;
        DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING) throw_os("write to " + name_ + " failed", code);

        const DWORD waited = ::WaitForSingleObject(event.get(), wait_ms_until(deadline));
        if (waited != WAIT_OBJECT_0) {
            // Not done by the deadline: call the write off and wait for it to end, as the
            // buffer must outlive it.
            ::CancelIoEx(handle_, &overlapped);
        }
        if (::GetOverlappedResult(handle_, &overlapped, &written, TRUE)) return written;
        code = ::GetLastError();
        if (code == ERROR_OPERATION_ABORTED && waited != WAIT_OBJECT_0) return written;  // the deadline
        throw_os("write to " + name_ + " failed", code);
    }

    void require_open() const {
        if (handle_ == INVALID_HANDLE_VALUE) throw SerialError(SerialError::Kind::caller, "port not open");
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    int rate_ = static_cast<int>(DEFAULT_RATE);  // the line's rate now
    std::string name_;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port() { return std::make_unique<WinSerialPort>(); }

}  // namespace orven
