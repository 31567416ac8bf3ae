// How the client talks to the user and opens its server connections the same way
// everywhere: the Turkish message dialog, connection opening with retries, and
// the display of floating-point numbers under the user's locale.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <stop_token>
#include <string_view>

#include <QString>

#include "protocol/number_format.h"

class QWidget;

namespace korvena {
class Connection;
class Table;
}  // namespace korvena

// Dialog kinds.
enum MesajTuru { mtUyari = 0, mtHata = 1, mtBilgi = 2, mtSoru = 3 };

// Buttons by their position in the platform order; the same numbers name the
// default button. mbAll is never shown.
enum MesajDugmesi {
  mbYes = 0,
  mbNo = 1,
  mbOK = 2,
  mbCancel = 3,
  mbAbort = 4,
  mbRetry = 5,
  mbIgnore = 6,
  mbAll = 7,
  mbNoToAll = 8,
  mbYesToAll = 9,
  mbHelp = 10,
};

// Dialog results: the code of the button that closed the dialog.
enum MesajSonucu {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

// A set of dialog buttons, written as {mbYes, mbNo}.
class Buttons {
 public:
  constexpr Buttons() = default;
  constexpr Buttons(std::initializer_list<MesajDugmesi> list) {
    for (MesajDugmesi b : list) bits_ |= 1u << b;
  }
  constexpr bool has(MesajDugmesi b) const { return (bits_ >> b) & 1u; }
  constexpr bool operator==(const Buttons&) const = default;

 private:
  unsigned bits_ = 0;
};

// What one MesajGoster call asked for (given to the answer hook).
struct MessageRequest {
  QString metin;
  int tur = mtBilgi;
  Buttons dugmeler;
  int varsayilan = mbOK;
};

// Shows the modal Turkish message dialog and returns the MesajSonucu of the
// button pressed. Caption by kind ("Uyarı", "Hata", "Bilgi", "Soru"), a beep,
// Turkish button captions left to right in the platform order, centred on the
// primary screen. `defaultButton` comes first in the keyboard tab order and,
// when shown, is focused at start and answers Enter; without it OK, else Yes,
// else Retry does. Esc presses Cancel when shown, else No, else OK. Closing the
// window by its frame gives mrCancel. Help closes nothing.
// Callable from any thread: from a worker the dialog is shown on the user
// interface thread and the worker blocks until it is answered (so the user
// interface thread must never wait for that worker).
int MesajGoster(const QString& text, int kind, Buttons set, int defaultButton);

// Replaces the dialog by an answer function (tests, unattended runs); empty
// restores the dialog. The hook runs where the dialog would: on the user
// interface thread.
using MessageHook = std::function<int(const MessageRequest&)>;
void setMessageHook(MessageHook hook);

// The platform's plain message box with a Turkish OK button ("Tamam"), for the
// few places that show a text in it instead of MesajGoster (the sign-in's
// warnings and errors, the stock detail's picture error). User interface
// thread; the box's object name is "duzmesaj".
enum class PlainMessageKind { Yok, Uyari, Hata, Bilgi };
void showPlainMessage(QWidget* parent, PlainMessageKind tur, const QString& caption, const QString& text);

// Point size of the message dialogs' font; 0 keeps the application font.
void setMessageFontSize(int pointSize);

// The message of every failed connection.
inline const QString kConnectionFailedMessage = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");

// Closes `c`, then tries to open it up to 11 times, waiting after every failed
// attempt (the last included). With flag 1 a final failure shows
// kConnectionFailedMessage (error, OK); with any other flag nothing is shown.
// Returns whether the connection is open. Opening errors are never passed on.
// Blocks its thread for up to 11 attempts plus 11 waits: call it from a worker
// whenever the user interface must stay responsive.
bool BaglantiAc(korvena::Connection& c, int flag);
// The same, ending early (false, no message) once `stop` is requested: no
// attempt starts after it, and the wait after a failed attempt ends at once.
bool BaglantiAc(korvena::Connection& c, int flag, std::stop_token stop);

// The wait after a failed attempt (500 ms). Tests shorten it; a wait function
// replaces the sleep altogether (called once per failed attempt, on the
// caller's thread; the stop is looked at after it returns); an empty function
// restores the sleep.
void setConnectRetryWait(std::chrono::milliseconds wait);
void setConnectRetryWait(std::function<void()> wait);

// The display format of floating-point money and quantity columns.
inline constexpr std::string_view kOndalikBicim = "#,###,##0.00";

// Gives exactly the Double columns of `t` the display format kOndalikBicim;
// integer, currency and other columns keep theirs.
void OndalikBicimAyarla(korvena::Table& t);

// The user's grouping and decimal separators, from the default QLocale (the
// system locale unless the program set another default). Every number the
// client formats goes through these.
korvena::NumberSeparators userSeparators();

// `value` formatted with a picture pattern and the user's separators.
QString formatForUser(double value, std::string_view pattern = kOndalikBicim);

// Opens a file with the desktop's default application for its type; false when
// no application could be started. Callable from the user interface thread.
bool openFile(const QString& path);
// Replaces the opener (tests, unattended runs); an empty function restores it.
void setFileOpenHook(std::function<bool(const QString& path)> opener);
// Opens a file the program has saved (a report, a receipt); when no
// application takes it, tells the user where the file is (information
// dialog). False then.
bool openSavedFile(const QString& path);
