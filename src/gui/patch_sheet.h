#pragma once
// The patch sheet a technician tapes to a road case: the rig's tubes, one a line, with label,
// address, tube type, LED mode and colour, printed through wxWidgets' printing (preview, the
// platform's print dialog, which on GTK also saves a PDF). Lines that do not fit a page go on
// the next, each page with the title, the column headings and its number.

#include <string>
#include <vector>

#include <wx/print.h>

namespace orven {

class PatchSheet : public wxPrintout {
public:
    // `rows` each hold the columns' cells (rig_texts::SHEET_COLUMNS); `footer` is printed under the
    // title (how many tubes, when).
    PatchSheet(std::string title, std::string footer, std::vector<std::vector<std::string>> rows);

    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override;
    void OnPreparePrinting() override;

    int pages() const { return pages_; }

private:
    // The page's layout (how many lines fit, the column positions) and, with a DC, its scale and
    // font.
    void measure(wxDC* dc);

    std::string title_, footer_;
    std::vector<std::vector<std::string>> rows_;
    int pages_ = 1;
    int per_page_ = 1;
    int line_height_ = 1;
    std::vector<int> columns_;
};

}  // namespace orven
