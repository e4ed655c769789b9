#include "gui/patch_sheet.h"

#include <algorithm>

#include "base/words.h"
#include "gui/rig_window_texts.h"

namespace orven {

namespace {

wxString u8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// The page drawn in tenths of a millimetre: 2100 x 2970 for A4, margins of 15 mm.
constexpr int MARGIN = 150;
constexpr int COLUMNS = 5;
// Each column's share of the width, in percent.
constexpr int SHARES[COLUMNS] = {34, 12, 16, 22, 16};

}  // namespace

PatchSheet::PatchSheet(std::string title, std::string footer, std::vector<std::vector<std::string>> rows)
    : wxPrintout(u8(title)), title_(std::move(title)), footer_(std::move(footer)), rows_(std::move(rows)) {
    measure(nullptr);
}

void PatchSheet::measure(wxDC* dc) {
    // Tenths of a millimetre on any printer or preview.
    int mm_w = 0, mm_h = 0;
    if (dc != nullptr) GetPageSizeMM(&mm_w, &mm_h);
    if (mm_w <= 0 || mm_h <= 0) mm_w = 210, mm_h = 297;
    const wxSize page(mm_w * 10, mm_h * 10);
    if (dc != nullptr) {
        FitThisSizeToPage(page);
        // Text 5 mm high (about 14 points), readable on a road case, in the page's own units.
        dc->SetFont(wxFont(wxFontInfo(wxSize(0, 50)).Family(wxFONTFAMILY_SWISS)));
    }
    // A line every 7.5 mm: the pages are counted before any page is drawn.
    line_height_ = 75;
    const int usable = page.y - 2 * MARGIN - 4 * line_height_;
    per_page_ = std::max(1, usable / line_height_);
    pages_ = std::max(1, static_cast<int>((rows_.size() + static_cast<std::size_t>(per_page_) - 1) /
                                          static_cast<std::size_t>(per_page_)));
    columns_.assign(1, MARGIN);
    const int width = page.x - 2 * MARGIN;
    for (int c = 0; c < COLUMNS; ++c) columns_.push_back(columns_.back() + width * SHARES[c] / 100);
}

void PatchSheet::OnPreparePrinting() { measure(GetDC()); }

bool PatchSheet::HasPage(int page) { return page >= 1 && page <= pages_; }

void PatchSheet::GetPageInfo(int* min_page, int* max_page, int* from, int* to) {
    *min_page = 1;
    *max_page = pages_;
    *from = 1;
    *to = pages_;
}

bool PatchSheet::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    measure(dc);
    dc->SetTextForeground(*wxBLACK);
    dc->SetPen(*wxBLACK_PEN);
    int y = MARGIN;
    wxFont plain = dc->GetFont();
    dc->SetFont(plain.Bold());
    dc->DrawText(u8(title_), MARGIN, y);
    dc->SetFont(plain);
    const std::string number = fill(tr(rig_texts::SHEET_PAGE), {std::to_string(page), std::to_string(pages_)});
    const wxSize number_size = dc->GetTextExtent(u8(number));
    dc->DrawText(u8(number), columns_.back() - number_size.x, y);
    y += line_height_;
    dc->DrawText(u8(footer_), MARGIN, y);
    y += line_height_ * 3 / 2;
    dc->SetFont(plain.Bold());
    for (int c = 0; c < COLUMNS; ++c) dc->DrawText(u8(tr(rig_texts::SHEET_COLUMNS[c])), columns_[static_cast<std::size_t>(c)], y);
    dc->SetFont(plain);
    y += line_height_;
    dc->DrawLine(MARGIN, y - line_height_ / 6, columns_.back(), y - line_height_ / 6);
    const std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(per_page_);
    for (std::size_t i = first; i < rows_.size() && i < first + static_cast<std::size_t>(per_page_); ++i) {
        for (std::size_t c = 0; c < rows_[i].size() && c < static_cast<std::size_t>(COLUMNS); ++c) {
            // A cell is cut at its column's edge, never drawn over the next one.
            const wxRect cell(columns_[c], y, columns_[c + 1] - columns_[c] - 20, line_height_);
            dc->DestroyClippingRegion();
            dc->SetClippingRegion(cell);
            dc->DrawText(u8(rows_[i][c]), cell.x, y);
        }
        dc->DestroyClippingRegion();
        y += line_height_;
        // A thin rule every line helps the eye across in a dark venue.
        dc->SetPen(wxPen(wxColour(180, 180, 180), 2));
        dc->DrawLine(MARGIN, y - line_height_ / 6, columns_.back(), y - line_height_ / 6);
        dc->SetPen(*wxBLACK_PEN);
    }
    return true;
}

}  // namespace orven
