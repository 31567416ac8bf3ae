/*
 * Builds a PDF by recording each public call as a closure in Impl::content, then replaying that
 * list when finish() is called. The first replay draws onto a surface whose output is thrown away,
 * only to count the pages. The second replay writes the bytes into a string, with that count in
 * every footer. During a replay, Impl keeps the cairo context, one shared pango layout, the
 * current y position and the page number; every drawing step sets up the layout with setText,
 * checks space with ensure, draws, and moves y down. Helpers at the end format amounts and days in
 * Turkish style.
 */
#include "orderserver/reports/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

#include "protocol/value.h"

namespace korvena::server::pdf {

namespace {

constexpr double kA4Short = 595.276;   // A4 in points
constexpr double kA4Long = 841.89;
constexpr double kMargin = 40;
// The lowest usable y is pageHeight - kMargin - kFooterHeight; in portrait that is 841.89 - 40 -
// 24 = 777.89 points.
constexpr double kFooterHeight = 24;
constexpr double kCellPadding = 3;
constexpr const char* kFont = "DejaVu Sans";

// `closure` is the std::string passed to the stream by render; each chunk of PDF output that cairo
// emits is appended to it.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Used for the counting pass, so layout runs exactly as in the real pass but no bytes are kept.
cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// Any value other than Right or Center is laid out left-aligned.
PangoAlignment pangoAlign(Align a) {
  switch (a) {
    case Align::Right: return PANGO_ALIGN_RIGHT;
    case Align::Center: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
  }
}

}  // namespace

// The content is recorded and laid out when the document is finished: a first
// pass counts the pages, the second draws them with "Sayfa N / M" footers. Both
// passes draw on a PDF surface, so their text metrics and page breaks agree.
struct Document::Impl {
  std::string title;
  std::string footerText;
  double pageWidth = kA4Short;
  double pageHeight = kA4Long;
  // Replayed in recorded order on every pass; each closure holds its own copies of the arguments
  // captured by value.
  std::vector<std::function<void(Impl&)>> content;
  // Set by finish(); a second call to finish() throws std::logic_error.
  bool finished = false;

  // State of one layout pass.
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  // Top of the next item, in points from the top of the page; reset to kMargin at the start of
  // each pass and each page.
  double y = kMargin;
  int page = 1;
  int pageCount = 0;  // 0 while counting

  double textWidth() const { return pageWidth - 2 * kMargin; }
  double bottom() const { return pageHeight - kMargin - kFooterHeight; }

  // Prepares the shared layout for one piece of text; width < 0: no wrapping.
  void setText(const std::string& text, double size, bool bold, double width, Align align,
               bool singleLine = false) {
    // The single layout is reused for every piece of text, so every draw or measurement must be
    // preceded by setText.
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFont);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango widths are in PANGO_SCALE units; a width of -1 turns wrapping off.
    pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // With an ellipsis at the end, single-line text is cut at the given width instead of growing
    // taller, which keeps table cells at a fixed height.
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

  // The footer text gets the left 80% of the width and the page number the right 20%, on a
  // baseline 10 points above the margin. In the counting pass pageCount is 0, so only "Sayfa N" is
  // shown; the fixed widths keep both passes laid out the same.
  void drawFooter() {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    setText(footerText, 8, false, textWidth() * 0.8, Align::Left, true);
    drawAt(kMargin, pageHeight - kMargin - 10);
    std::string number = "Sayfa " + std::to_string(page);
    if (pageCount > 0) number += " / " + std::to_string(pageCount);
    setText(number, 8, false, textWidth() * 0.2, Align::Right, true);
    drawAt(kMargin + textWidth() * 0.8, pageHeight - kMargin - 10);
    cairo_restore(cr);
  }

  // The footer belongs to the page being left, so it is drawn before cairo_show_page, and only
  // then is the page number incremented.
  void newPage() {
    drawFooter();
    cairo_show_page(cr);
    ++page;
    y = kMargin;
  }

  // Starts a new page when `height` does not fit below the current position.
  void ensure(double height) {
    // The `y > kMargin` test lets an item taller than a whole page be drawn from the top of a
    // page, instead of triggering endless empty page breaks.
    if (y + height > bottom() && y > kMargin) newPage();
  }

  void heading(const std::string& text) {
    setText(text, 16, true, textWidth(), Align::Left);
    double h = layoutHeight();
    ensure(h + 6);
    drawAt(kMargin, y);
    y += h + 6;
  }

  void subheading(const std::string& text) {
    setText(text, 11, true, textWidth(), Align::Left);
    double h = layoutHeight();
    ensure(h + 4);
    drawAt(kMargin, y);
    y += h + 4;
  }

  void paragraph(const std::string& text, double size) {
    setText(text, size, false, textWidth(), Align::Left);
    double h = layoutHeight();
    ensure(h + 4);
    drawAt(kMargin, y);
    y += h + 4;
  }

  void labelValues(const std::vector<std::pair<std::string, std::string>>& items) {
    // Each value is measured first because it may wrap, and its height decides the row's height;
    // the label stays on one line. In portrait the label column is 515.276 × 0.3 ≈ 154.6 points
    // wide.
    const double labelWidth = textWidth() * 0.3;
    const double valueWidth = textWidth() - labelWidth;
    for (const auto& [label, value] : items) {
      setText(value.empty() ? " " : value, 10, false, valueWidth, Align::Left);
      double h = layoutHeight();
      ensure(h + 2);
      drawAt(kMargin + labelWidth, y);
      setText(label, 10, true, labelWidth - 6, Align::Left, true);
      drawAt(kMargin, y);
      y += h + 2;
    }
    y += 4;
  }

  void table(const std::vector<TableColumn>& columns, const std::vector<std::vector<std::string>>& rows,
             const std::vector<std::string>& footer) {
    if (columns.empty()) return;
    double totalWeight = 0;
    for (const auto& c : columns) totalWeight += c.weight;
    std::vector<double> widths;
    // Widths are proportional to the weights: weights 2, 1, 1 over 515.276 points give 257.6,
    // 128.8 and 128.8.
    for (const auto& c : columns) widths.push_back(textWidth() * c.weight / totalWeight);
    const double size = 8;

    // The row height is measured once from a line of 8-point text plus padding. Because every cell
    // is a single ellipsized line, all rows share this height.
    setText("Ag", size, false, -1, Align::Left);
    const double h = layoutHeight() + 2 * kCellPadding;

    // Draws one row. Cells are single lines, ellipsized.
    auto drawRow = [&](const std::vector<std::string>& cells, bool bold, bool shaded) {
      if (shaded) {
        cairo_save(cr);
        // Header rows get a blue-grey fill; shaded body rows (every odd index) get a light grey
        // fill.
        cairo_set_source_rgb(cr, bold ? 0.85 : 0.95, bold ? 0.88 : 0.95, bold ? 0.95 : 0.95);
        cairo_rectangle(cr, kMargin, y, textWidth(), h);
        cairo_fill(cr);
        cairo_restore(cr);
      }
      double x = kMargin;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        // Missing cells are drawn as blank, and cells beyond the number of columns are ignored.
        const std::string text = i < cells.size() ? cells[i] : std::string();
        setText(text, size, bold, widths[i] - 2 * kCellPadding, columns[i].align, true);
        drawAt(x + kCellPadding, y + kCellPadding);
        x += widths[i];
      }
      y += h;
    };

    std::vector<std::string> header;
    for (const auto& c : columns) header.push_back(c.caption);
    // Reserves room for the header plus one row, so a header is never left alone at the bottom of
    // a page.
    ensure(2 * h);
    drawRow(header, true, true);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // After a page break inside a table, the header row is drawn again at the top of the new
      // page.
      if (y + h > bottom()) {
        newPage();
        drawRow(header, true, true);
      }
      drawRow(rows[r], false, r % 2 == 1);
    }
    if (!footer.empty()) {
      if (y + h > bottom()) newPage();
      cairo_save(cr);
      cairo_set_line_width(cr, 0.6);
      cairo_move_to(cr, kMargin, y);
      cairo_line_to(cr, kMargin + textWidth(), y);
      cairo_stroke(cr);
      cairo_restore(cr);
      drawRow(footer, true, false);
    }
    y += 6;
  }

  void space(double points) {
    y += points;
    // Space that runs past the bottom starts a new page at the top margin; the rest of the space
    // is not carried over.
    if (y > bottom()) newPage();
  }

  void rule() {
    ensure(6);
    cairo_save(cr);
    cairo_set_line_width(cr, 0.5);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_move_to(cr, kMargin, y + 3);
    cairo_line_to(cr, kMargin + textWidth(), y + 3);
    cairo_stroke(cr);
    cairo_restore(cr);
    y += 6;
  }

  // Lays the content out on a new PDF surface; `pages` (0: not yet known) goes
  // into the footers. Returns the file's bytes, or only counts the pages into
  // `pagesOut` when `keep` is false.
  std::string render(int pages, bool keep, int& pagesOut) {
    std::string bytes;
    // When `keep` is false, the closure is still &bytes, but discard never writes to it.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(keep ? appendToString : discard, &bytes,
                                                                   pageWidth, pageHeight);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surfaceGuard(surface,
                                                                                    cairo_surface_destroy);
    if (keep) {
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Korvena Sipariş Sunucusu");
    }
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> crGuard(cairo_create(surface), cairo_destroy);
    if (cairo_status(crGuard.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("PDF belgesi oluşturulamadı.");
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layoutGuard(pango_cairo_create_layout(crGuard.get()),
                                                                        g_object_unref);
    // cr and layout point into the guards only for the duration of this pass and are cleared
    // before the guards release them.
    cr = crGuard.get();
    layout = layoutGuard.get();
    y = kMargin;
    page = 1;
    pageCount = pages;
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const auto& draw : content) draw(*this);
    // The last page's footer is drawn here, because newPage only draws the footers of pages it
    // leaves.
    drawFooter();
    cairo_show_page(cr);
    // The page number reached at the end of the pass is the total number of pages.
    pagesOut = page;
    cr = nullptr;
    layout = nullptr;
    // The layout and the context are released before the surface is finished, so that all drawing
    // has been written when the status is checked.
    layoutGuard.reset();
    crGuard.reset();
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("PDF belgesi yazılamadı.");
    return bytes;
  }
};

Document::Document(std::string title, std::string footerText, Orientation orientation)
    : d(std::make_unique<Impl>()) {
  d->title = std::move(title);
  d->footerText = std::move(footerText);
  // Landscape is portrait with the width and height swapped.
  if (orientation == Orientation::Landscape) std::swap(d->pageWidth, d->pageHeight);
}

Document::~Document() = default;

void Document::heading(const std::string& text) {
  d->content.push_back([text](Impl& i) { i.heading(text); });
}

void Document::subheading(const std::string& text) {
  d->content.push_back([text](Impl& i) { i.subheading(text); });
}

void Document::paragraph(const std::string& text, double size) {
  d->content.push_back([text, size](Impl& i) { i.paragraph(text, size); });
}

void Document::labelValues(const std::vector<std::pair<std::string, std::string>>& items) {
  d->content.push_back([items](Impl& i) { i.labelValues(items); });
}

void Document::table(const std::vector<TableColumn>& columns,
                     const std::vector<std::vector<std::string>>& rows,
                     const std::vector<std::string>& footer) {
  d->content.push_back([columns, rows, footer](Impl& i) { i.table(columns, rows, footer); });
}

void Document::space(double points) {
  d->content.push_back([points](Impl& i) { i.space(points); });
}

void Document::rule() {
  d->content.push_back([](Impl& i) { i.rule(); });
}

std::string Document::finish() {
  if (d->finished) throw std::logic_error("PDF document already finished");
  d->finished = true;
  int pages = 0;
  // Counting pass: its bytes are dropped, and only `pages` is kept for the footers of the second
  // pass.
  d->render(0, false, pages);
  int drawn = 0;
  std::string bytes = d->render(pages, true, drawn);
  // Footers are drawn at fixed positions and never move y, so both passes must break pages at the
  // same places.
  if (drawn != pages) throw std::logic_error("PDF page count changed between layout passes");
  // Dropping the recorded content releases the copied arguments; the object cannot be used again.
  d->content.clear();
  return bytes;
}

std::string formatKurus(std::int64_t kurus) {
  bool negative = kurus < 0;
  // Taking the magnitude as -(kurus + 1) + 1 in unsigned arithmetic avoids overflow for the
  // smallest int64 value. Example: 123456 gives whole part "1234" and cents "56", which become
  // "1.234,56"; -5 gives "-0,05".
  std::uint64_t v = negative ? static_cast<std::uint64_t>(-(kurus + 1)) + 1 : static_cast<std::uint64_t>(kurus);
  std::string whole = std::to_string(v / 100);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A dot goes before each digit that has a multiple of three digits from it to the end, so
    // "1234567" becomes "1.234.567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(v % 100));
  return (negative ? "-" : "") + grouped + "," + cents;
}

std::string formatAmount(double value, int decimals) {
  // Two decimals go through rounding to kurus to get thousands grouping. Other precisions only
  // swap the point for a comma, without grouping: (1234.5, 3) gives "1234,500".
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
  // The hour, minute and second fields are decoded but not shown; only dd.mm.yyyy is written.
  decodeDateTime(dayCount, y, m, dd, hh, mi, ss);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", dd, m, y);
  return buf;
}

}  // namespace korvena::server::pdf
