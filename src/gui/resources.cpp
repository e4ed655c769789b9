#include "gui/resources.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace orven {

wxString find_resource(const wxString& exe_dir, const char* relative) {
    auto under = [&](const wxString& dir) {
        wxFileName file(dir + wxFileName::GetPathSeparator() + wxString::FromUTF8(relative));
        file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        return file.GetFullPath();
    };
    // Beside the program: the build tree, or a folder the program was unpacked into.
    const wxString beside = under(exe_dir);
    if (wxFileName::FileExists(beside)) return beside;
    // Installed: <prefix>/bin/orven-dmx-config with its pictures in <prefix>/share/orven-dmx-config.
    const wxString sep = wxFileName::GetPathSeparator();
    const wxString shared = under(exe_dir + sep + ".." + sep + "share" + sep + "orven-dmx-config");
    if (wxFileName::FileExists(shared)) return shared;
    // Neither: the place beside the program, so a message about a missing picture names it.
    return beside;
}

wxString resource_path(const char* relative) {
    const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    return find_resource(exe.GetPath(), relative);
}

wxBitmap load_picture(const char* relative) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    wxLogNull quiet;
    wxBitmap bitmap;
    bitmap.LoadFile(resource_path(relative), wxBITMAP_TYPE_PNG);
    return bitmap;
}

wxIconBundle load_window_icons() {
    wxIconBundle icons;
    for (const char* file : WINDOW_ICONS) {
        const wxBitmap picture = load_picture(file);
        if (!picture.IsOk()) continue;
        wxIcon sized;
        sized.CopyFromBitmap(picture);
        icons.AddIcon(sized);
    }
    return icons;
}

wxIcon load_about_icon(const wxIcon& fallback) {
    wxIcon icon = fallback;
    if (const wxBitmap picture = load_picture(ICON); picture.IsOk()) icon.CopyFromBitmap(picture);
    return icon;
}

}  // namespace orven
