#include "orderserver/reports/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <utility>
#include <cstdio>
#include <stdexcept>

#include "protocol/value.h"

namespace korvena::server::pdf {

namespace {

constexpr double kA4Short = 595.276;   // A4 in points
constexpr double kA4Long = 841.89;
constexpr double kMargin = 40;
constexpr double kFooterHeight = 24;
constexpr double kCellPadding = 3;
constexpr const char* kFont = "DejaVu Sans";

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

PangoAlignment pangoAlign(Align a) {
  switch (a) {
    case Align::Right: return PANGO_ALIGN_RIGHT;
    case Align::Center: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
  }
}

}  // namespace

struct Document::Impl {
  std::string bytes;
  std::string footerText;
  double pageWidth = kA4Short;
  double pageHeight = kA4Long;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  double y = kMargin;
  int page = 1;
  bool finished = false;

  double textWidth() const { return pageWidth - 2 * kMargin; }
  double bottom() const { return pageHeight - kMargin - kFooterHeight; }

  // Prepares the shared layout for one piece of text; width < 0: no wrapping.
  void setText(const std::string& text, double size, bool bold, double width, Align align,
               bool singleLine = false) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, singleLine ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, pangoAlign(align));
    pango_layout_set_text(layout, text.c_str(), -1);
  }

  double layoutHeight() const {
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  void drawAt(double x, double top) {
    cairo_move_to(cr, x, top);
    pango_cairo_show_layout(cr, layout);
  }

  void drawFooter() {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    std::string left = footerText;
    setText(left, 8, false, textWidth() * 0.8, Align::Left, true);
    drawAt(kMargin, pageHeight - kMargin - 10);
    setText("Sayfa " + std::to_string(page), 8, false, textWidth() * 0.2, Align::Right, true);
    drawAt(kMargin + textWidth() * 0.8, pageHeight - kMargin - 10);
    cairo_restore(cr);
  }

  void newPage() {
    drawFooter();
    cairo_show_page(cr);
    ++page;
    y = kMargin;
  }

  // Starts a new page when `height` does not fit below the current position.
  void ensure(double height) {
    if (y + height > bottom() && y > kMargin) newPage();
  }
};

Document::Document(std::string title, std::string footerText, Orientation orientation)
    : d(std::make_unique<Impl>()) {
  d->footerText = std::move(footerText);
  if (orientation == Orientation::Landscape) std::swap(d->pageWidth, d->pageHeight);
  d->surface = cairo_pdf_surface_create_for_stream(appendToString, &d->bytes, d->pageWidth, d->pageHeight);
  cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_CREATOR, "Korvena Sipariş Sunucusu");
  d->cr = cairo_create(d->surface);
  if (cairo_status(d->cr) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("PDF belgesi oluşturulamadı.");
  d->layout = pango_cairo_create_layout(d->cr);
  cairo_set_source_rgb(d->cr, 0, 0, 0);
}

Document::~Document() {
  if (d->layout) g_object_unref(d->layout);
  if (d->cr) cairo_destroy(d->cr);
  if (d->surface) cairo_surface_destroy(d->surface);
}

void Document::heading(const std::string& text) {
  d->setText(text, 16, true, d->textWidth(), Align::Left);
  double h = d->layoutHeight();
  d->ensure(h + 6);
  d->drawAt(kMargin, d->y);
  d->y += h + 6;
}

void Document::subheading(const std::string& text) {
  d->setText(text, 11, true, d->textWidth(), Align::Left);
  double h = d->layoutHeight();
  d->ensure(h + 4);
  d->drawAt(kMargin, d->y);
  d->y += h + 4;
}

void Document::paragraph(const std::string& text, double size) {
  d->setText(text, size, false, d->textWidth(), Align::Left);
  double h = d->layoutHeight();
  d->ensure(h + 4);
  d->drawAt(kMargin, d->y);
  d->y += h + 4;
}

void Document::labelValues(const std::vector<std::pair<std::string, std::string>>& items) {
  const double labelWidth = d->textWidth() * 0.3;
  const double valueWidth = d->textWidth() - labelWidth;
  for (const auto& [label, value] : items) {
    d->setText(value.empty() ? " " : value, 10, false, valueWidth, Align::Left);
    double h = d->layoutHeight();
    d->ensure(h + 2);
    d->drawAt(kMargin + labelWidth, d->y);
    d->setText(label, 10, true, labelWidth - 6, Align::Left, true);
    d->drawAt(kMargin, d->y);
    d->y += h + 2;
  }
  d->y += 4;
}

void Document::table(const std::vector<TableColumn>& columns,
                     const std::vector<std::vector<std::string>>& rows,
                     const std::vector<std::string>& footer) {
  if (columns.empty()) return;
  double totalWeight = 0;
  for (const auto& c : columns) totalWeight += c.weight;
  std::vector<double> widths;
  for (const auto& c : columns) widths.push_back(d->textWidth() * c.weight / totalWeight);
  const double size = 8;

  // Draws one row; returns its height. Cells are single lines, ellipsized.
  auto rowHeight = [&]() {
    d->setText("Ag", size, false, -1, Align::Left);
    return d->layoutHeight() + 2 * kCellPadding;
  };
  const double h = rowHeight();

  auto drawRow = [&](const std::vector<std::string>& cells, bool bold, bool shaded) {
    cairo_t* cr = d->cr;
    if (shaded) {
      cairo_save(cr);
      cairo_set_source_rgb(cr, bold ? 0.85 : 0.95, bold ? 0.88 : 0.95, bold ? 0.95 : 0.95);
      cairo_rectangle(cr, kMargin, d->y, d->textWidth(), h);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    double x = kMargin;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string text = i < cells.size() ? cells[i] : std::string();
      d->setText(text, size, bold, widths[i] - 2 * kCellPadding, columns[i].align, true);
      d->drawAt(x + kCellPadding, d->y + kCellPadding);
      x += widths[i];
    }
    d->y += h;
  };

  std::vector<std::string> header;
  for (const auto& c : columns) header.push_back(c.caption);
  d->ensure(2 * h);
  drawRow(header, true, true);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (d->y + h > d->bottom()) {
      d->newPage();
      drawRow(header, true, true);
    }
    drawRow(rows[r], false, r % 2 == 1);
  }
  if (!footer.empty()) {
    if (d->y + h > d->bottom()) d->newPage();
    cairo_save(d->cr);
    cairo_set_line_width(d->cr, 0.6);
    cairo_move_to(d->cr, kMargin, d->y);
    cairo_line_to(d->cr, kMargin + d->textWidth(), d->y);
    cairo_stroke(d->cr);
    cairo_restore(d->cr);
    drawRow(footer, true, false);
  }
  d->y += 6;
}

void Document::space(double points) {
  d->y += points;
  if (d->y > d->bottom()) d->newPage();
}

void Document::rule() {
  d->ensure(6);
  cairo_save(d->cr);
  cairo_set_line_width(d->cr, 0.5);
  cairo_set_source_rgb(d->cr, 0.5, 0.5, 0.5);
  cairo_move_to(d->cr, kMargin, d->y + 3);
  cairo_line_to(d->cr, kMargin + d->textWidth(), d->y + 3);
  cairo_stroke(d->cr);
  cairo_restore(d->cr);
  d->y += 6;
}

std::string Document::finish() {
  if (d->finished) throw std::logic_error("PDF document already finished");
  d->finished = true;
  d->drawFooter();
  cairo_show_page(d->cr);
  g_object_unref(d->layout);
  d->layout = nullptr;
  cairo_destroy(d->cr);
  d->cr = nullptr;
  cairo_surface_finish(d->surface);
  cairo_status_t status = cairo_surface_status(d->surface);
  cairo_surface_destroy(d->surface);
  d->surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("PDF belgesi yazılamadı.");
  return std::move(d->bytes);
}

std::string formatKurus(std::int64_t kurus) {
  bool negative = kurus < 0;
  std::uint64_t v = negative ? static_cast<std::uint64_t>(-(kurus + 1)) + 1 : static_cast<std::uint64_t>(kurus);
  std::string whole = std::to_string(v / 100);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(v % 100));
  return (negative ? "-" : "") + grouped + "," + cents;
}

std::string formatAmount(double value, int decimals) {
  if (decimals == 2) return formatKurus(std::llround(value * 100));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string formatDay(double dayCount) {
  int y, m, dd, hh, mi, ss;
  decodeDateTime(dayCount, y, m, dd, hh, mi, ss);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", dd, m, y);
  return buf;
}

}  // namespace korvena::server::pdf
