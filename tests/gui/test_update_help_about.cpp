// Extras and Help: the update check against a small HTTP server on 127.0.0.1, the help page
// through a recorded browser launch, and the about box's fields.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/init.h"
#include "window_fixture.h"

using namespace orven;

using namespace gui_test;

namespace {

// Answers every GET with one fixed status and body, one connection at a time.
class TinyHttpServer {
public:
    TinyHttpServer(int status, std::string body) : status_(status), body_(std::move(body)) {
        // Listening starts here in the constructor, before the thread exists, so a client may
        // connect as soon as the object is built: the kernel queues the connection until serve()
        // accepts it.
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so tests running at the same time do not
        // collide; getsockname() below reads back the number for url().
        addr.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 4) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because serve() reads the listener, status and body without a lock; none
        // of them is assigned again while the thread runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~TinyHttpServer() {
        // Shutting the listener down wakes a thread blocked in accept(), which then fails and ends
        // serve(). Without that wake-up the join below could wait forever.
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
            // TCP may deliver the request in pieces, so reading goes on until the blank line that
            // ends the headers. A GET has no body to wait for. A client that hangs up early is
            // still counted and answered.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Counted before the reply is written, so a client that has its answer finds the
            // request already included in requests().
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
    // Atomic because the server thread increments it while the test's thread reads it.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A port on which nothing listens.
std::string closed_port_url() {
    // The port is bound only to learn a free number; listen() is never called, so once the socket
    // is closed a connection to it is refused.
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
    const std::string update_22 = "Update to Version 2.2 available!\nPlease download at " + WEBSITE_URL + ".";
    // The page's wrapping is 7 + 8 = 15 characters, so with 4081 x's the body is exactly 4096
    // bytes. The 404 row carries a valid version on purpose: only the status can make that check
    // fail.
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
        // A fresh server for each row starts its count at zero, hence exactly one request per
        // check below.
        TinyHttpServer server(row.status, row.body);
        ui->update_url = server.url();
        wxTEST_DIALOG(choose(ui.get(), ui->me_check_for_updates),
                      ExpectMessage(row.text, row.title, wxOK, row.icon));
        EXPECT_EQ(server.requests(), 1);
        // The busy cursor must be gone after failed checks as well as successful ones.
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
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(UPDATE_URL.rfind("http://", 0), 0u);
    EXPECT_NE(UPDATE_URL.find("/ct/dmx/version.txt"), std::string::npos);
}

TEST_F(ExtrasTest, HelpOpensTheHelpPage) {
    std::vector<std::string> opened;
    // A browser that cannot be started is not reported: the recorder fails and nothing shows.
    ui->open_browser = [&](const wxString& url) {
        opened.push_back(utf8(url));
        return false;
    };
    choose(ui.get(), ui->me_help);
    // An assertion that stops the test, since opened[0] below needs an element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], HELP_URL);
    EXPECT_EQ(HELP_URL.rfind("http://", 0), 0u);
    EXPECT_NE(HELP_URL.find("/ct/dmx/help.html"), std::string::npos);
}

TEST_F(ExtrasTest, AboutBoxFields) {
    // The expectations inside the callback run only if it is called; the count proves that it was,
    // and just once.
    int shown = 0;
    ui->show_about_box = [&](const wxAboutDialogInfo& info, wxWindow* parent) {
        ++shown;
        EXPECT_EQ(parent, ui.get());
        EXPECT_EQ(utf8(info.GetName()), "ORVEN\u2122 - DMX Config Tool");
        EXPECT_EQ(utf8(info.GetVersion()), "V2.1");
        EXPECT_EQ(utf8(info.GetDescription()), "Use this tool to configure DMX based ORVEN\u2122 tubes");
        EXPECT_FALSE(info.GetCopyright().empty());
        EXPECT_EQ(utf8(info.GetWebSiteURL()), WEBSITE_URL);
        // Compares two booleans: the box has an icon exactly when the window has a valid one, so
        // the test also holds where no icon could be loaded.
        EXPECT_EQ(info.HasIcon(), ui->get_icon().IsOk());
    };
    choose(ui.get(), ui->me_about);
    EXPECT_EQ(shown, 1);
}

}  // namespace
