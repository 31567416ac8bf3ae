/*
 * Decodes hexadecimal text into bytes two digits at a time and throws HexHatasi with a 1-based
 * position at the first character that is not a digit.
 */
#include "client/announcements/hex_decode.h"

#include <string>

namespace korvena::announcements {

namespace {

int digit(char c, std::size_t at) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  const auto u = static_cast<unsigned char>(c);
  // Printable ASCII is quoted as itself; anything else is shown as 0x plus its decimal value, e.g.
  // a tab becomes "0x9".
  const std::string shown = u >= 0x20 && u < 0x7F ? std::string("'") + c + "'" : "0x" + std::to_string(u);
  throw HexHatasi("Resim verisi bozuk: " + std::to_string(at + 1) + ". karakter (" + shown +
                  ") onaltılık bir rakam değil.");
}

}  // namespace

QByteArray HexCoz(std::string_view text) {
  QByteArray out;
  // Half the length plus one also covers an odd trailing digit.
  out.reserve(static_cast<qsizetype>(text.size() / 2 + 1));
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (i + 1 < text.size())
      out.append(static_cast<char>(digit(text[i], i) * 16 + digit(text[i + 1], i + 1)));
    else
      out.append(static_cast<char>(digit(text[i], i)));
  }
  return out;
}

}  // namespace korvena::announcements
