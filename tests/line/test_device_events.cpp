// Device-event sources: the null source announces nothing, the system's source starts and
// stops promptly whatever it is waiting for (udev's monitor where libudev can open one; in a
// container it opens but hears nothing). Where no device-event service is watched (Windows) the
// system's source is the null one.

#include <future>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "line/device_events.h"
#ifdef __linux__
#include "line/device_events_udev.h"
#endif

using namespace orven;
using namespace std::chrono_literals;

namespace {

// Starts the source, then stops it from another thread; true when the stop came back in time.
bool stops_promptly(DeviceEventSource& source) {
    [[maybe_unused]] const bool watching = source.start([](const DeviceEvent&) {});
    auto stopping = std::async(std::launch::async, [&] { source.stop(); });
    const bool stopped = stopping.wait_for(5s) == std::future_status::ready;
    if (stopped) source.stop();  // twice: nothing
    return stopped;
}

TEST(DeviceEvents, TheNullSourceAnnouncesNothingAndStopsAtOnce) {
    auto source = make_null_device_event_source();
    EXPECT_FALSE(source->start([](const DeviceEvent&) { ADD_FAILURE() << "an event from nowhere"; }));
    source->stop();
    source->stop();
}

TEST(DeviceEvents, EverySourceTheSystemOffersStopsPromptly) {
    struct Case {
        const char* label;
        std::unique_ptr<DeviceEventSource> source;
    };
    std::vector<Case> cases;
    cases.push_back({"the system's choice", make_device_event_source()});
#ifdef __linux__
    cases.push_back({"udev", make_udev_device_event_source()});
#endif
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.source) {
            std::cout << c.label << ": libudev cannot open a monitor here\n";
            continue;
        }
        EXPECT_TRUE(stops_promptly(*c.source));
    }
#ifdef __linux__
    // Never started: stopping (and destroying) does nothing.
    auto idle = make_udev_device_event_source();
    if (idle) idle->stop();
#endif
}

TEST(DeviceEvents, TheSystemAlwaysGivesASource) {
    auto source = make_device_event_source();
    ASSERT_NE(source, nullptr);
#ifdef _WIN32
    // No device-event service is watched on Windows: the list changes on a scan.
    EXPECT_FALSE(source->start([](const DeviceEvent&) { ADD_FAILURE() << "an event from nowhere"; }));
#endif
    source->stop();
}

}  // namespace
