// Extras and Help: the update check against a small HTTP server on 127.0.0.1, the help page
// through a recorded browser launch, and the about box's fields.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/init.h"
#include "services/update_check.h"
#include "window_fixture.h"

using namespace orven;

using namespace gui_test;

namespace {

// Answers every GET with one fixed status and body, one connection at a time.
class TinyHttpServer {
public:
    // Once the constructor returns, `url()` can be used at once: the socket is already listening,
    // so a connection made before the thread reaches `accept()` waits in the backlog.
    TinyHttpServer(int status, std::string body) : status_(status), body_(std::move(body)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel pick a free port; the number is known only after `bind`, so
        // `getsockname` reads it back below.
        addr.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 4) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, since `serve()` uses the listening socket from its first step.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: `shutdown` wakes the thread blocked in `accept()`, which then returns an
    // error and ends `serve()`. Without that, `join` could wait forever.
    ~TinyHttpServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string url(const std::string& path = "/ct/dmx/version.txt") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            // The blank line that ends the headers may be split over two reads, so the whole text
            // gathered so far is searched, not just the latest piece.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Counted before the reply goes out, so a client that has its answer is already in the
            // count.
            ++requests_;
            const std::string reply = "HTTP/1.0 " + std::to_string(status_) + " Status\r\nContent-Type: text/plain\r\n" +
                                      "Content-Length: " + std::to_string(body_.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body_;
            const ssize_t written = write(client, reply.data(), reply.size());
            (void)written;
            close(client);
        }
    }

    int status_;
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the server thread raises it while the test's thread reads it.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A port on which nothing listens.
std::string closed_port_url() {
    // Bound but never put into listening, so a connection to this port is refused at once instead
    // of running into a timeout. The number has to be read before `close`.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ct/dmx/version.txt";
}

class ExtrasTest : public OneWindowTest {};

TEST_F(ExtrasTest, UpdateCheckAnswers) {
    struct Row {
        const char* label;
        int status;
        std::string body;
        std::string text;
        std::string title;
        long icon;
    };
    // The version in this text is the one the server sends in the "newer version" row, so the
    // window has to carry the received text into its message.
    const std::string update_22 = "Update to Version 2.2 available!\nPlease download at " + WEBSITE_URL + ".";
    // The 404 row sends a valid "2.1" on purpose: the status alone must make the check fail. The
    // page row is 7 + 4081 + 8 = 4096 bytes long and comes with status 200, so there it is the
    // content that must be refused.
    const Row rows[] = {
        {"same version", 200, "2.1", text::NO_UPDATE, "Info", wxICON_INFORMATION},
        {"newer version", 200, "2.2", update_22, "Info", wxICON_EXCLAMATION},
        {"same version and a line break", 200, "2.1\n", text::NO_UPDATE, "Info", wxICON_INFORMATION},
        {"a page, not a version", 200, "<html>\n" + std::string(4096 - 15, 'x') + "\n</html>", text::CHECK_FAILED,
         "Error", wxICON_ERROR},
        {"not found", 404, "2.1", text::CHECK_FAILED, "Error", wxICON_ERROR},
        {"server error", 500, "", text::CHECK_FAILED, "Error", wxICON_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A new server for each row starts its count at 0, so the 1 expected below means that this
        // check asked exactly once.
        TinyHttpServer server(row.status, row.body);
        ui->update_url = server.url();
        wxTEST_DIALOG(choose(ui.get(), ui->me_check_for_updates),
                      ExpectMessage(row.text, row.title, wxOK, row.icon));
        EXPECT_EQ(server.requests(), 1);
        // The busy cursor must be gone after failed checks too, not just after a version was read.
        EXPECT_FALSE(wxIsBusy());
    }
}

TEST_F(ExtrasTest, UpdateCheckWithoutAServerFails) {
    ui->update_url = closed_port_url();
    wxTEST_DIALOG(choose(ui.get(), ui->me_check_for_updates), error_message(text::CHECK_FAILED));
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(ExtrasTest, UpdateCheckUsesTheBuiltInAddressByDefault) {
    EXPECT_EQ(ui->update_url, UPDATE_URL);
    // `rfind` with position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(UPDATE_URL.rfind("http://", 0), 0u);
    EXPECT_NE(UPDATE_URL.find("/ct/dmx/version.txt"), std::string::npos);
}

// A port that takes connections and never answers (they wait in its backlog).
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Listening without ever calling `accept()`: the kernel still completes the connection, so
        // the client connects normally and then waits for an answer that does not come.
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ct/dmx/help.html";
    }
    ~SilentPort() { close(fd_); }
    const std::string& url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Puts a manual in the test's home directory and replaces the browser launch by a recorder, so
// that tests can compare the addresses opened and decide through `browser_starts` whether a launch
// succeeds.
class HelpTest : public ExtrasTest {
protected:
    void SetUp() override {
        ExtrasTest::SetUp();
        manual = home.dir() / "help" / "orven-dmx-config.html";
        std::filesystem::create_directories(manual.parent_path());
        std::ofstream(manual) << "<html><h2>NAME</h2></html>";
        ui->help_manual = u8(manual.string());
        // The address is recorded before the result is known, so failed launches appear in
        // `opened` too. `browser_starts` is looked up at each call, which lets a test replace it
        // after `SetUp`.
        ui->open_browser = [this](const wxString& url) {
            opened.push_back(utf8(url));
            return browser_starts(utf8(url));
        };
    }
    // F1 (Help > Help), then the event loop until the check is over.
    void press_f1() {
        // The menu command returns while the check is still running; its outcome, a browser launch
        // or a message, arrives in the event loop run here.
        choose(ui.get(), ui->me_help);
        EXPECT_TRUE(run_loop_until([&] { return !ui->checking_help(); }, std::chrono::seconds(10)));
    }
    std::string manual_url() const { return utf8(wxFileName::FileNameToURL(wxFileName(u8(manual.string())))); }

    std::filesystem::path manual;
    std::vector<std::string> opened;
    std::function<bool(const std::string& url)> browser_starts = [](const std::string&) { return true; };
};

TEST_F(HelpTest, TheOnlineHelpWhenItCanBeReachedElseTheManualThatComesWithTheTool) {
    struct Row {
        const char* label;
        int status;              // the help server's answer; 0: nothing listens
        bool browser_for_web;    // the browser starts for the online help
        bool browser_for_file;   // ... for the manual
        bool manual_installed;
        std::vector<std::string> opened;  // "web", "manual"
        std::optional<std::string> told;  // a message: its text contains this
    };
    // An address is listed in `opened` when its launch is tried, successful or not. With "no
    // browser at all" the page answers 200, its launch fails, the manual's launch fails as well,
    // and only then does the message come.
    const Row rows[] = {
        {"online", 200, true, true, true, {"web"}, std::nullopt},
        {"the page is gone", 404, true, true, true, {"manual"}, std::nullopt},
        {"no network", 0, true, true, true, {"manual"}, std::nullopt},
        {"online, no browser for it", 200, false, true, true, {"web", "manual"}, std::nullopt},
        {"no browser at all", 200, false, false, true, {"web", "manual"}, "No web browser could be started"},
        {"offline, no browser", 0, false, false, true, {"manual"}, "No web browser could be started"},
        {"offline, no manual", 0, true, true, false, {}, "the manual that comes with the tool is not installed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Lives for one row, so its port is closed again before the next; with status 0 it stays
        // empty and the help address is one that refuses connections.
        std::optional<TinyHttpServer> server;
        if (row.status != 0) server.emplace(row.status, "<html>help</html>");
        ui->help_url = server ? server->url("/ct/dmx/help.html") : closed_port_url();
        browser_starts = [&](const std::string& url) {
            return url == ui->help_url ? row.browser_for_web : row.browser_for_file;
        };
        if (!row.manual_installed) std::filesystem::remove(manual);
        opened.clear();
        // The two cases are kept apart because `wxTEST_DIALOG` fails when the expected dialog does
        // not appear.
        if (row.told) {
            wxTEST_DIALOG(press_f1(), ExpectMessage(*row.told, "Error", wxOK, wxICON_ERROR, wxID_OK, true));
        } else {
            press_f1();
        }
        std::vector<std::string> expected;
        // The table holds words because the server's port, and so the address, is known only while
        // the row runs. Comparing the vectors also checks the order of the launches.
        for (const std::string& what : row.opened) expected.push_back(what == "web" ? ui->help_url : manual_url());
        EXPECT_EQ(opened, expected);
        // Put back so that a row added after this one finds the manual again.
        if (!row.manual_installed) std::ofstream(manual) << "<html></html>";
    }
    EXPECT_EQ(manual_url().rfind("file://", 0), 0u);
}

TEST_F(HelpTest, AServerThatNeverAnswersDoesNotHoldTheWindow) {
    SilentPort silent;
    ui->help_url = silent.url();
    // Still the real `check_page`, but with limits short enough for the silent server to be given
    // up quickly.
    ui->help_page_reachable = [](const std::string& url, const std::function<bool()>& cancelled) {
        return check_page(url, {std::chrono::milliseconds(200), std::chrono::milliseconds(400), 0, 5}, cancelled).ok();
    };
    // The 150 ms allowed below are less than the shorter limit of 200 ms, so a menu command that
    // waited for the check to time out would fail here.
    const auto before = std::chrono::steady_clock::now();
    choose(ui.get(), ui->me_help);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150)) << "F1 returns at once";
    EXPECT_TRUE(ui->checking_help());
    choose(ui.get(), ui->me_help);  // a second F1 meanwhile opens nothing more
    EXPECT_TRUE(run_loop_until([&] { return !ui->checking_help(); }, std::chrono::seconds(10)));
    // One entry shows both things: the check that got no answer led to the manual, and the second
    // F1 did not open it again.
    EXPECT_EQ(opened, std::vector<std::string>{manual_url()});
}

TEST_F(HelpTest, TheWindowClosesWithoutWaitingForTheCheck) {
    SilentPort silent;
    ui->help_url = silent.url();  // the built-in bounds: 5 s
    choose(ui.get(), ui->me_help);
    // Timed from after F1, so only the closing is measured. `silent` outlives the window, so the
    // check cannot end early through a closed connection; waiting out its 5 s would exceed the 2 s
    // allowed.
    const auto before = std::chrono::steady_clock::now();
    ui.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ExtrasTest, HelpUsesTheBuiltInAddressAndTheInstalledManualByDefault) {
    EXPECT_EQ(ui->help_url, HELP_URL);
    EXPECT_EQ(HELP_URL.rfind("http://", 0), 0u);
    EXPECT_NE(HELP_URL.find("/ct/dmx/help.html"), std::string::npos);
    EXPECT_TRUE(utf8(ui->help_manual).ends_with("/help/orven-dmx-config.html")) << utf8(ui->help_manual);
}

#ifdef ORVEN_HELP_HTML
// The manual built with the window: the window's manual page, whole, as HTML.
TEST(HelpManual, IsBuiltFromTheManualPage) {
    std::ifstream in(ORVEN_HELP_HTML);
    ASSERT_TRUE(in) << ORVEN_HELP_HTML;
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part : {"<html", "<h2>NAME", "<h2>DESCRIPTION", "<h2>FIRMWARE ASSISTANT", "<h2>FILES",
                             "orven-dmx-config", "Update Firmware&#8230;"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // The page's UTF-8 read as such (a "…" taken byte by byte would show as "&acirc;...").
    EXPECT_EQ(html.find("&acirc;"), std::string::npos);
}
#endif

TEST_F(ExtrasTest, AboutBoxFields) {
    // The expectations inside the callback run only if it is called; this count makes the test
    // fail when the menu item never reaches it.
    int shown = 0;
    ui->show_about_box = [&](const wxAboutDialogInfo& info, wxWindow* parent) {
        ++shown;
        EXPECT_EQ(parent, ui.get());
        EXPECT_EQ(utf8(info.GetName()), "ORVEN\u2122 - DMX Config Tool");
        EXPECT_EQ(utf8(info.GetVersion()), "V2.1");
        EXPECT_EQ(utf8(info.GetDescription()), "Use this tool to configure DMX based ORVEN\u2122 tubes");
        EXPECT_FALSE(info.GetCopyright().empty());
        EXPECT_EQ(utf8(info.GetWebSiteURL()), WEBSITE_URL);
        // Compared with the window's own icon, so the test also holds where no icon could be
        // loaded.
        EXPECT_EQ(info.HasIcon(), ui->get_icon().IsOk());
    };
    choose(ui.get(), ui->me_about);
    EXPECT_EQ(shown, 1);
}

}  // namespace
