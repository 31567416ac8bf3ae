// The pictures of announcements and opening screens travel as text: every
// byte of the image file written as two hexadecimal digits.
#pragma once

#include <stdexcept>
#include <string_view>

#include <QByteArray>

namespace korvena::announcements {

// A text that holds something other than hexadecimal digits.
class HexHatasi : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads `text` two characters at a time from the start; each pair (upper- or
// lower-case digits) becomes one byte. A single digit left at the end becomes
// one byte of its own value (0 to 15): "abc" gives 0xAB 0x0C. Throws HexHatasi,
// naming the character and its position, for any other character.
QByteArray HexCoz(std::string_view text);

}  // namespace korvena::announcements
