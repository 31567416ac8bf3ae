// The quick order's file reader (tabloDosyasiOku) on whole files: an Excel
// 97-2003 workbook out of its OLE2 compound file (client/controls/compound_file.h),
// an .xlsx package through libzip and QXmlStreamReader, or a .csv text, then
// the list rules on the cells.
//
// Input: the file's bytes. The extension follows the content, as a user's
// file would carry it: an OLE2 compound file is read as .xls, a zip package
// as .xlsx, anything else as .csv.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <QString>

#include "fuzz_check.h"
#include "quick_order_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char kOle2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  const char* extension = "csv";
  if (size >= 8 && std::memcmp(data, kOle2, 8) == 0) extension = "xls";
  else if (size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0) extension = "xlsx";
  const std::string path = korvena::fuzz::scratchFolder() + "liste." + extension;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
  }
  korvena::fuzz::checkReading(korvena::basket::tabloDosyasiOku(QString::fromStdString(path)));
  return 0;
}
