// One wxWidgets application object for the whole test binary; the window under test reuses it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/wx.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Keys the tests press are sent to the window as X key events (XSendEvent); GTK takes those
    // from the core input device only, not from the XInput2 devices it uses otherwise.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 0);
    wxApp::SetInstance(new wxApp());
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) {
        fprintf(stderr, "wxWidgets could not start (no display?)\n");
        return 1;
    }
    wxTheApp->OnInit();
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
