// A small PDF writer over cairo and pango for the server's reports, receipts and
// demo documents: A4 pages filled top to bottom with headings, paragraphs,
// label/value blocks and tables, with automatic page breaks (a table repeats
// its header on every page) and a page footer "Sayfa N / M". Text is laid out
// by pango in DejaVu Sans, so every Turkish letter renders and is extractable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvena::server::pdf {

enum class Align { Left, Right, Center };

struct TableColumn {
  std::string caption;
  double weight = 1;  // share of the table width
  Align align = Align::Left;
};

class Document {
 public:
  enum class Orientation { Portrait, Landscape };
  // `footerText` is written at the bottom of every page beside "Sayfa N / M".
  explicit Document(std::string title, std::string footerText = {}, Orientation orientation = Orientation::Portrait);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void heading(const std::string& text);                       // large bold line
  void subheading(const std::string& text);                    // smaller bold line
  void paragraph(const std::string& text, double size = 10);   // wrapped text
  // Two columns of "label value" lines.
  void labelValues(const std::vector<std::pair<std::string, std::string>>& items);
  // A table; `footer` (may be empty) is a bold closing row such as totals.
  void table(const std::vector<TableColumn>& columns,
             const std::vector<std::vector<std::string>>& rows,
             const std::vector<std::string>& footer = {});
  void space(double points);
  void rule();  // a thin horizontal line across the text width

  // Ends the document and returns the PDF file's bytes. The content is laid out
  // twice: the first pass counts the pages for the footers. The object is spent.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Turkish number forms used in the documents: "1.234,56" and "12.12.2026".
std::string formatKurus(std::int64_t kurus);
std::string formatAmount(double value, int decimals = 2);
std::string formatDay(double dayCount);   // day counts since 1899-12-30

}  // namespace korvena::server::pdf
