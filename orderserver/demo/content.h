// The seller's advertised content, as the operator changes it with
// korvena-server: opening screens and announcements, lines of the scrolling
// text and the header banner. Every function checks its input and throws
// std::runtime_error with a Turkish message, changing nothing, when it is
// not acceptable.
#pragma once

#include <string>

#include "protocol/value.h"

namespace korvena::server {

class Database;

struct ScreenInput {
  std::string title;
  std::string action;   // "#KAMPANYA#", "#YENİ#", a search text or ""
  Bytes picture;        // a JPEG or PNG file
  int order = 0;        // 0: after the last
  bool opening = true;       // among the opening screens
  bool announcement = true;  // on the announcements tab
};
// Adds a screen; returns its number.
int addScreen(Database& db, const ScreenInput& screen);
void removeScreen(Database& db, int number);

// Adds a line of the scrolling text (plain text; `colour` "" or "#RRGGBB");
// returns its number.
int addScrollingText(Database& db, const std::string& text, int order, bool bold, const std::string& colour);
void removeScrollingText(Database& db, int number);

// Publishes a GIF as the banner (the older ones are retired); returns its number.
int setBanner(Database& db, const Bytes& gif);
// Retires every banner: the clients keep their design picture.
void removeBanner(Database& db);

// The content as the operator reads it: one line per screen, text line and banner.
std::string describeContent(Database& db);

}  // namespace korvena::server
