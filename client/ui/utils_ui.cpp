/*
 * Shows the modal Turkish message dialog from any thread, opens server connections with retries
 * and stop-aware waits, formats numbers with the user's separators, and opens files through a
 * replaceable opener. MesajGoster runs on the user interface thread, blocking a calling worker,
 * and showOnThisThread asks the message hook before it builds a MessageDialog. BaglantiAc closes
 * the connection, retries with waitAfterFailure between failures, and may report a final failure
 * through MesajGoster. The hook, font size and wait settings live in globals behind mutexes or
 * atomics, so setters may run on any thread.
 */
#include "client/ui/utils_ui.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "client/platform/opener.h"
#include "client/platform/sound.h"
#include "client/server/connection.h"
#include "protocol/table.h"

namespace {

// Guards g_hook; readers copy the hook under it and call the copy unlocked, so a hook may itself
// call setMessageHook without deadlocking.
std::mutex g_hookMutex;
MessageHook g_hook;
// Read by each new MessageDialog; 0 or less keeps the dialog's inherited font.
std::atomic<int> g_fontPointSize{0};

// Sleep length in milliseconds after a failed attempt, used only while g_waitFunction is empty.
std::atomic<long long> g_waitMs{500};
std::mutex g_waitMutex;
std::function<void()> g_waitFunction;

// One row per offerable button: its id, its caption, and the code done() returns when it is
// clicked.
struct ButtonDef {
  MesajDugmesi button;
  const char* caption;
  int result;
};

// Display order is the platform order; mbAll is not offered.
const ButtonDef kButtons[] = {
    {mbYes, "Evet", mrYes},
    {mbNo, "Hayır", mrNo},
    {mbOK, "Tamam", mrOk},
    {mbCancel, "Vazgeç", mrCancel},
    {mbAbort, "İptal", mrAbort},
    {mbRetry, "Tekrar", mrRetry},
    {mbIgnore, "Atla", mrIgnore},
    {mbNoToAll, "Tümüne Hayır", mrNoToAll},
    {mbYesToAll, "Tümüne Evet", mrYesToAll},
    {mbHelp, "Yardım", mrNone},
};

// Any kind not listed, mtBilgi included, gets the "Bilgi" caption.
QString captionOf(int kind) {
  switch (kind) {
    case mtUyari: return QStringLiteral("Uyarı");
    case mtHata: return QStringLiteral("Hata");
    case mtSoru: return QStringLiteral("Soru");
    default: return QStringLiteral("Bilgi");
  }
}

QStyle::StandardPixmap iconOf(int kind) {
  switch (kind) {
    case mtUyari: return QStyle::SP_MessageBoxWarning;
    case mtHata: return QStyle::SP_MessageBoxCritical;
    case mtSoru: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

// The last line of `label`'s word-wrapped text at its current width.
QString lastLineOf(const QLabel* label) {
  // Lays the text out again with the label's font, at its content width minus both margins,
  // keeping only the last line made; no line gives an empty string.
  QTextLayout layout(label->text(), label->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine last;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label->contentsRect().width() - 2 * label->margin());
    last = line;
  }
  layout.endLayout();
  return last.isValid() ? label->text().mid(last.textStart(), last.textLength()) : QString();
}

// Widens the dialog's text until a closing "?" or "!" after a blank does not
// stand alone on the last line; the text itself is left as it is.
void joinClosingSign(QLabel* label, QLayout* layout) {
  // Acts only on text of at least three characters ending in " ?" or " !", such as "Silinsin mi
  // ?".
  const QString text = label->text();
  if (text.size() < 3 || !(text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!'))) ||
      text.at(text.size() - 2) != QLatin1Char(' '))
    return;
  // At most eight widenings, so the loop ends even when the wrapping never changes.
  for (int round = 0; round < 8; ++round) {
    // Activating first makes the label's width include the previous round's minimum width before
    // it is measured.
    layout->activate();
    if (lastLineOf(label).trimmed().size() > 1) return;
    // The last word and the sign move up together.
    const int word = text.size() - 2 - text.lastIndexOf(QLatin1Char(' '), text.size() - 3);
    label->setMinimumWidth(label->width() + label->fontMetrics().horizontalAdvance(text.right(word + 2)));
  }
}

class MessageDialog : public QDialog {
 public:
  // Only the title, system menu and close hints are set with CustomizeWindowHint, so the frame
  // offers just the close button.
  MessageDialog(const MessageRequest& req, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MesajGoster"));
    setWindowTitle(captionOf(req.tur));
    setModal(true);
    if (int pt = g_fontPointSize.load(); pt > 0) {
      QFont f = font();
      f.setPointSize(pt);
      setFont(f);
    }

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconOf(req.tur), nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(req.metin, this);
    text->setObjectName(QStringLiteral("metin"));
    // Plain text, so a message containing "<" is never read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(240);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addWidget(text, 1);

    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* defaultButton = nullptr;
    // Buttons appear in kButtons order whatever order the set was written in, and only those in
    // the set.
    for (const ButtonDef& def : kButtons) {
      if (!req.dugmeler.has(def.button)) continue;
      auto* b = new QPushButton(QString::fromUtf8(def.caption), this);
      // The id's number names the button, e.g. "dugme2" for OK.
      b->setObjectName(QStringLiteral("dugme%1").arg(int(def.button)));
      b->setAutoDefault(true);
      b->setMinimumWidth(90);
      row->addWidget(b);
      buttons_.push_back({def.button, b});
      const int result = def.result;
      // Help still joins buttons_, so it takes part in the tab order and can become the Enter
      // button when nothing else is shown.
      if (def.button == mbHelp) continue;  // no help system: the button closes nothing
      connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
      // A default that is not shown, or is Help, leaves defaultButton null and the fallbacks below
      // decide.
      if (def.button == req.varsayilan) defaultButton = b;
    }
    row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(10);
    layout->addLayout(row);
    // The dialog takes the layout's size, so widening the label in joinClosingSign widens the
    // dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Needs the layout installed, because it activates it to measure the wrapped text.
    joinClosingSign(text, layout);

    // Tab order: the default-button argument first, then the others as shown.
    std::vector<QWidget*> chain;
    if (defaultButton) chain.push_back(defaultButton);
    for (auto& [id, b] : buttons_)
      if (b != defaultButton) chain.push_back(b);
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

    // The default-button argument, when shown, has the initial focus and answers
    // Enter, so that a deletion question asked with "Hayır" as its default is not
    // answered "Evet" by a stray Enter; otherwise OK, else Yes, else Retry.
    enterButton_ = defaultButton;
    if (!enterButton_) enterButton_ = find(mbOK);
    if (!enterButton_) enterButton_ = find(mbYes);
    if (!enterButton_) enterButton_ = find(mbRetry);
    // The cast holds because chain contains only the buttons created above.
    if (!enterButton_ && !chain.empty()) enterButton_ = static_cast<QPushButton*>(chain.front());
    if (enterButton_) enterButton_->setDefault(true);

    // With none of Cancel, No or OK shown, Esc goes to done(mrCancel) in reject.
    escButton_ = find(mbCancel);
    if (!escButton_) escButton_ = find(mbNo);
    if (!escButton_) escButton_ = find(mbOK);
  }

  // Sizing first gives the final fixed size, so the centring uses real width and height.
  void centreOnScreen() {
    adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect area = s->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }

  // Clicking the Esc button returns its own code: a Yes/No dialog answers mrNo to Esc.
  void reject() override {
    // Esc; the frame's close button comes here too when no Esc button exists.
    if (escButton_)
      escButton_->click();
    else
      done(mrCancel);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    // Set after the base show handling, so the focus lands on the shown Enter button.
    if (enterButton_) enterButton_->setFocus(Qt::ActiveWindowFocusReason);
  }

  void closeEvent(QCloseEvent* e) override {
    // The frame's close button answers Cancel whatever is shown.
    e->accept();
    done(mrCancel);
  }

 private:
  // Linear search over the shown buttons; null when the id was not in the set.
  QPushButton* find(MesajDugmesi id) const {
    for (auto& [bid, b] : buttons_)
      if (bid == id) return b;
    return nullptr;
  }

  std::vector<std::pair<MesajDugmesi, QPushButton*>> buttons_;
  QPushButton* enterButton_ = nullptr;
  QPushButton* escButton_ = nullptr;
};

int showOnThisThread(const MessageRequest& req) {
  MessageHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) return hook(req);

  // The beep comes only when the dialog really shows, not when a hook answers.
  korvena::platform::beep();
  // The active window may be null, which leaves the dialog without a parent.
  MessageDialog dialog(req, QApplication::activeWindow());
  dialog.centreOnScreen();
  return dialog.exec();
}

}  // namespace

int MesajGoster(const QString& text, int kind, Buttons set, int defaultButton) {
  const MessageRequest req{text, kind, set, defaultButton};
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing can be shown: the answer is mrCancel.
  if (!app) return mrCancel;
  if (QThread::currentThread() == app->thread()) return showOnThisThread(req);
  int result = mrCancel;
  // The caller blocks until the lambda returns on the application's thread, so capturing req and
  // result by reference stays valid.
  QMetaObject::invokeMethod(app, [&] { result = showOnThisThread(req); }, Qt::BlockingQueuedConnection);
  return result;
}

void showPlainMessage(QWidget* parent, PlainMessageKind tur, const QString& caption, const QString& text) {
  // Any other kind shows no icon.
  const QMessageBox::Icon icon = tur == PlainMessageKind::Warning  ? QMessageBox::Warning
                                 : tur == PlainMessageKind::Error  ? QMessageBox::Critical
                                 : tur == PlainMessageKind::Information ? QMessageBox::Information
                                                              : QMessageBox::NoIcon;
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("duzmesaj"));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
  box.exec();
}

void setMessageHook(MessageHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = std::move(hook);
}

void setMessageFontSize(int pointSize) { g_fontPointSize = pointSize; }

void setConnectRetryWait(std::chrono::milliseconds wait) { g_waitMs = wait.count(); }

void setConnectRetryWait(std::function<void()> wait) {
  std::lock_guard lock(g_waitMutex);
  g_waitFunction = std::move(wait);
}

namespace {

// A set wait function replaces the sleep entirely; it is copied under the lock and called
// unlocked.
void waitAfterFailure(const std::stop_token& stop) {
  std::function<void()> wait;
  {
    std::lock_guard lock(g_waitMutex);
    wait = g_waitFunction;
  }
  if (wait) {
    wait();
    return;
  }
  // A sleep that a stop request ends.
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is always false, so the wait ends only at the timeout or when stop is requested;
  // m and cv exist only for this wait.
  cv.wait_for(lock, stop, std::chrono::milliseconds(g_waitMs.load()), [] { return false; });
}

// Any exception from close() is dropped, so a broken connection can still be reset.
void closeQuietly(korvena::Connection& c) {
  try {
    c.close();
  } catch (...) {
  }
}

}  // namespace

// A default stop_token can never be stopped, so every attempt and wait happens.
bool BaglantiAc(korvena::Connection& c, int flag) { return BaglantiAc(c, flag, std::stop_token()); }

bool BaglantiAc(korvena::Connection& c, int flag, std::stop_token stop) {
  constexpr int kAttempts = 11;
  closeQuietly(c);
  // Counts failures only; with every attempt failing there are 11 attempts and 11 waits, about 5.5
  // s of sleep at 500 ms.
  for (int failures = 0; failures < kAttempts;) {
    if (stop.stop_requested()) return false;
    try {
      c.open();
      // An open() that returns without opening counts as a failure like a throw.
      if (c.isOpen()) break;
    } catch (...) {
    }
    // Closed after each failure so the next attempt starts from a closed connection.
    closeQuietly(c);
    ++failures;
    waitAfterFailure(stop);
  }
  const bool open = c.isOpen();
  // A stop requested at any point, even during the last wait, suppresses the message.
  if (!open && flag == 1 && !stop.stop_requested()) MesajGoster(kConnectionFailedMessage, mtHata, {mbOK}, mbOK);
  return open;
}

void OndalikBicimAyarla(korvena::Table& t) {
  for (int i = 0; i < t.columnCount(); ++i)
    if (t.column(i).type == korvena::FieldType::Double) t.setDisplayFormat(i, std::string(kOndalikBicim));
}

korvena::NumberSeparators userSeparators() {
  const QLocale locale;
  const QString decimal = locale.decimalPoint();
  return {locale.groupSeparator().toStdString(),
          (decimal.isEmpty() ? QStringLiteral(".") : decimal).toStdString()};
}

QString formatForUser(double value, std::string_view pattern) {
  return QString::fromStdString(korvena::formatNumber(value, pattern, userSeparators()));
}

namespace {
// Function-local static, created on first use.
std::function<bool(const QString&)>& dosyaAcmaKancasi() {
  static std::function<bool(const QString&)> hook;
  return hook;
}
}  // namespace

bool openFile(const QString& path) {
  // A set hook answers instead of the platform opener.
  if (const auto& hook = dosyaAcmaKancasi()) return hook(path);
  return korvena::platform::openFile(path);
}

void setFileOpenHook(std::function<bool(const QString& path)> opener) {
  dosyaAcmaKancasi() = std::move(opener);
}

bool openSavedFile(const QString& path) {
  if (openFile(path)) return true;
  // Uses \r\n line breaks and native separators, so the path shows as the platform writes it.
  MesajGoster(QStringLiteral("Dosya kaydedildi:\r\n%1\r\n\r\nBu tür dosyaları açacak bir program bulunamadı; "
                             "dosyayı bu klasörden açabilirsiniz.")
                  .arg(QDir::toNativeSeparators(path)),
              mtBilgi, {mbOK}, mbOK);
  return false;
}
