/*
 * Converts a day-count date parameter into an ISO day, raising MethodError for non-finite or
 * unconvertible values, and formats kuruş amounts with the PDF reports' formatter.
 */
#include "orderserver/methods/history_common.h"

#include <stdexcept>

#include "orderserver/reports/pdf_document.h"
#include "protocol/value.h"

namespace korvena::server {

std::string isoDayParam(double dayCount) {
  try {
    if (!std::isfinite(dayCount)) throw std::invalid_argument("not finite");
    // The first ten characters of the ISO text are "YYYY-MM-DD".
    return dateToIso(dayCount).substr(0, 10);
  } catch (const std::invalid_argument&) {
    throw MethodError("Geçersiz tarih.");
  }
}

std::string kurusText(std::int64_t kurus) { return pdf::formatKurus(kurus); }

}  // namespace korvena::server
