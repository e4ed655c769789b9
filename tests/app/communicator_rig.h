#pragma once
// A Communicator wired to a FakeView and a real Cable whose port list presents pseudo-terminals
// as Config Cables. The cable's port records every call into a journal that the recording pacer
// shares, so the pauses are read from the journal instead of waited for; a fake device-event
// source lets a test plug and unplug devices.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/communicator.h"
#include "fake_device_events.h"
#include "fake_view.h"
#include "line/cable.h"
#include "line/port_enum.h"
#include "line/serial_port.h"
#include "listed_ports.h"
#include "protocol/frame_decoder.h"
#include "pty_line.h"
#include "recording_pacer.h"
#include "recording_port.h"

namespace orven::test_support {

// How a Config Cable's port is listed: the word "ORVEN" in its address text.
inline PortInfo orven_port(const std::string& name) {
    return {name, "ORVEN DMX Config Cable", "USB VID:PID=0403:6001 SER=A1B2 MANUFACTURER=ORVEN Lighting"};
}
inline PortInfo other_port(const std::string& name) {
    return {name, "USB Serial", "USB VID:PID=067B:2303 Prolific"};
}

struct CommunicatorRig {
    enum class Pace {
        recorded,   // pauses return at once and are written into the journal
        real_time,  // the program's own pacer
    };
    // The port list, given the rig line's device name.
    using PortList = std::function<std::vector<PortInfo>(const std::string& line_name)>;

    // By default the rig's line is the only port, listed as a Config Cable. With a line journal
    // every frame is recorded there too.
    explicit CommunicatorRig(Pace pace = Pace::recorded, const PortList& ports = {},
                             std::shared_ptr<LineJournal> line_journal = nullptr)
        : enumerator(std::make_shared<ListedPorts>(
              ports ? ports(line.slave_name()) : std::vector<PortInfo>{orven_port(line.slave_name())})) {
        std::unique_ptr<Pacer> chosen;
        if (pace == Pace::recorded) {
            auto recording = std::make_unique<RecordingPacer>(journal);
            pacer = recording.get();
            chosen = std::move(recording);
        }
        comm = std::make_unique<Communicator>(
            [this] {
                auto v = std::make_unique<FakeView>();
                view = v.get();
                return v;
            },
            [this] {
                auto p = std::make_unique<RecordingPort>(make_serial_port(), journal);
                port = p.get();
                auto d = std::make_unique<FakeDeviceEvents>();
                devices = d.get();
                return std::make_unique<Cable>(enumerator, std::move(p), std::move(d));
            },
            std::move(chosen), std::move(line_journal));
    }

    // Connects to the rig's line through the connect event.
    void connect() {
        view->raise("connect", {line.slave_name()});
        if (!comm->cable().is_connected()) throw std::runtime_error("could not open " + line.slave_name());
    }

    PseudoTerminal line;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<ListedPorts> enumerator;
    FakeView* view = nullptr;
    RecordingPort* port = nullptr;
    RecordingPacer* pacer = nullptr;  // null with the real-time pacer
    FakeDeviceEvents* devices = nullptr;
    std::unique_ptr<Communicator> comm;
};

// The journal as a story: each whole frame written as "frame 0xCC" (its command; "frame ?" when
// it does not decode) and each pause as "pause N ms". Rate changes, break bytes and drains are
// left out.
inline std::vector<std::string> story(const Journal& journal) {
    std::vector<std::string> lines;
    for (const Journal::Entry& e : journal.entries()) {
        if (e.kind == Journal::Entry::Kind::pause) {
            lines.push_back("pause " + std::to_string(e.pause.count()) + " ms");
            continue;
        }
        if (e.call.kind != PortCall::Kind::write || e.call.bytes.size() != FRAME_SIZE) continue;
        Frame f;
        std::copy(e.call.bytes.begin(), e.call.bytes.end(), f.begin());
        const DecodeResult r = decode_frame(f);
        char text[16];
        std::snprintf(text, sizeof text, "frame 0x%02X", static_cast<unsigned>(r.ok() ? r.value().command : 0));
        lines.push_back(r.ok() ? std::string(text) : std::string("frame ?"));
    }
    return lines;
}

}  // namespace orven::test_support
