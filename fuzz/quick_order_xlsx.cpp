// The .xlsx side of the quick order's file reader with the package always
// valid, so that the fuzzing reaches the XML: the input's parts are put into
// a zip package (stored, with correct checksums) and the reader opens it.
//
// Input: up to four parts separated by a line "%%" ("\n%%\n"), in this order:
//   xl/worksheets/sheet1.xml, xl/sharedStrings.xml, xl/workbook.xml,
//   xl/_rels/workbook.xml.rels. A missing part is left out of the package.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <zip.h>

#include "fuzz_check.h"
#include "quick_order_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                       "xl/_rels/workbook.xml.rels"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 4) {
    const std::size_t cut = rest.find("\n%%\n");
    parts.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 4);
  }

  const std::string path = korvena::fuzz::scratchFolder() + "liste.xlsx";
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  FUZZ_CHECK(z != nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    zip_source_t* s = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
    FUZZ_CHECK(s != nullptr);
    const zip_int64_t index = zip_file_add(z, kNames[i], s, ZIP_FL_ENC_UTF_8);
    FUZZ_CHECK(index >= 0);
    FUZZ_CHECK(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0);
  }
  FUZZ_CHECK(zip_close(z) == 0);

  korvena::fuzz::checkReading(korvena::basket::tabloDosyasiOku(QString::fromStdString(path)));
  return 0;
}
