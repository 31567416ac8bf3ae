// The Turkish message dialog: captions, buttons and their order, the keys, the
// result codes and the tab order, on the real dialog.
#include <algorithm>
#include <atomic>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include "client/ui/utils_ui.h"

// Registers Buttons with Qt's meta-type system, so that it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Buttons)

namespace {

// Upper bound in milliseconds (30 seconds) for waiting on a dialog in withDialog and on the
// worker's answer in fromWorkerShownOnUiThread.
constexpr int kPatienceMs = 30000;

// Returns the application's active modal widget if it is a QDialog; otherwise qobject_cast yields
// null, and the poll in withDialog keeps waiting.
QDialog* openDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

// Buttons of the dialog from left to right.
QList<QPushButton*> buttonsOf(QDialog* d) {
  // findChildren searches recursively, so buttons nested in layouts or frames are found as well.
  QList<QPushButton*> list = d->findChildren<QPushButton*>();
  // Sorting on x alone assumes the buttons sit in one row; std::sort is not stable, so two buttons
  // with the same x could come back in either order.
  std::sort(list.begin(), list.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  return list;
}

// Captions in left-to-right order, for comparison with the expected lists in
// buttonsInPlatformOrder.
QStringList textsOf(QDialog* d) {
  QStringList texts;
  for (QPushButton* b : buttonsOf(d)) texts << b->text();
  return texts;
}

// Returns the first button whose caption matches exactly, or null when none does;
// helpClosesNothing passes the result on without checking it.
QPushButton* buttonWithText(QDialog* d, const QString& text) {
  for (QPushButton* b : d->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Calls MesajGoster and, once its dialog is up, hands the dialog to `act`
// (which must close it). Returns the dialog's result.
int withDialog(const QString& text, int kind, Buttons set, int def, const std::function<void(QDialog*)>& act) {
  // MesajGoster runs its own modal loop, and these timers fire inside that loop, which is the only
  // way the test can reach the dialog while the call is blocked.
  QTimer poll;
  bool acted = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QDialog* d = openDialog();
    // The flag makes `act` run once only, even when the dialog stays open after it (a Help click)
    // and the poll keeps firing every 5 ms.
    if (!d || acted || !d->isVisible()) return;
    acted = true;
    act(d);
  });
  poll.start(5);
  // Ends the dialog with -1 after kPatienceMs, so an `act` that fails to close it makes the call
  // return -1 instead of blocking the run.
  QTimer guard;  // against a hang only
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QDialog* d = openDialog()) d->done(-1);
  });
  guard.start(kPatienceMs);
  // Both timers are locals, so they are destroyed once MesajGoster returns and cannot fire into a
  // later test.
  return MesajGoster(text, kind, set, def);
}

void pressKey(QDialog* d, Qt::Key key) {
  // Keys go to the focused widget, so Return reaches the button that holds focus; the dialog
  // itself is the fallback when nothing has focus.
  QWidget* target = d->focusWidget() ? d->focusWidget() : d;
  QTest::keyClick(target, key);
}

}  // namespace

// QtTest runs each private slot as a test function; a slot with a `_data` twin runs once per row,
// and QFETCH reads that row.
class MesajGosterTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every test function and removes any hook, so a hook installed by
  // hookAnswersInsteadOfDialog or fromWorkerShownOnUiThread cannot answer for a later test's
  // dialog.
  void cleanup() { setMessageHook({}); }

  // The exit question: the text is shown unchanged, never with its "?" alone
  // on the last line (at any dialog font size), and the window offers no
  // maximise button.
  void closingSignStaysWithItsWord() {
    const QString soru = QStringLiteral("Programdan Çıkmak İstiyor musunuz ?");
    // The list includes 0, the value that is restored when the loop ends.
    for (int points : {0, 9, 12, 15, 18, 24, 30}) {
      setMessageFontSize(points);
      QString shown, lastLine;
      Qt::WindowFlags flags;
      withDialog(soru, mtSoru, {mbYes, mbNo}, mbYes, [&](QDialog* d) {
        auto* label = d->findChild<QLabel*>(QStringLiteral("metin"));
        shown = label->text();
        // Re-lays the label's text with the label's font at its contents width, as word wrap
        // would; each pass overwrites lastLine, so after the loop it holds the final line.
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          // The width has to be set before textStart and textLength are read, because those values
          // depend on where the line breaks.
          line.setLineWidth(label->contentsRect().width());
          lastLine = shown.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        flags = d->windowFlags();
        d->done(mrNo);
      });
      QCOMPARE(shown, soru);
      // trimmed() drops the blank that a wrap can leave next to a lone "?"; on failure the point
      // size is printed to name the size that broke.
      QVERIFY2(lastLine.trimmed() != QStringLiteral("?"), qPrintable(QString::number(points)));
      QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
      QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
      QVERIFY(flags & Qt::WindowCloseButtonHint);
    }
    // Puts the font size back to 0 so that later tests see the dialog at the size they expect.
    setMessageFontSize(0);
  }

  void captionByKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("warning") << int(mtUyari) << "Uyarı";
    QTest::newRow("error") << int(mtHata) << "Hata";
    QTest::newRow("information") << int(mtBilgi) << "Bilgi";
    QTest::newRow("question") << int(mtSoru) << "Soru";
  }
  void captionByKind() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QString seenCaption, seenText;
    withDialog(QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"), kind, {mbOK}, mbOK, [&](QDialog* d) {
      seenCaption = d->windowTitle();
      seenText = d->findChild<QLabel*>(QStringLiteral("metin"))->text();
      // Escape closes an OK-only dialog; the result is not checked here.
      pressKey(d, Qt::Key_Escape);
    });
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"));
  }

  void buttonsInPlatformOrder_data() {
    QTest::addColumn<Buttons>("set");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("ok") << Buttons{mbOK} << QStringList{"Tamam"};
    // Each set is given out of order, for example No before Yes, so the expected order can only
    // come from the dialog.
    QTest::newRow("yes no") << Buttons{mbNo, mbYes} << QStringList{"Evet", "Hayır"};
    QTest::newRow("ok cancel") << Buttons{mbCancel, mbOK} << QStringList{"Tamam", "Vazgeç"};
    QTest::newRow("abort retry ignore") << Buttons{mbIgnore, mbRetry, mbAbort} << QStringList{"İptal", "Tekrar", "Atla"};
    // Eleven flags but ten captions: mbAll produces no button.
    QTest::newRow("all offered") << Buttons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                                            mbNoToAll, mbYesToAll, mbHelp}
                                 << QStringList{"Evet", "Hayır", "Tamam", "Vazgeç", "İptal", "Tekrar",
                                                "Atla", "Tümüne Hayır", "Tümüne Evet", "Yardım"};
  }
  void buttonsInPlatformOrder() {
    QFETCH(Buttons, set);
    QFETCH(QStringList, texts);
    QStringList seen;
    // mbYes is passed as the default even in sets that do not contain it, which the dialog has to
    // accept.
    withDialog(QStringLiteral("?"), mtSoru, set, mbYes, [&](QDialog* d) {
      seen = textsOf(d);
      d->done(mrCancel);
    });
    QCOMPARE(seen, texts);
  }

  void escapeKey_data() {
    QTest::addColumn<Buttons>("set");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("result");
    // Taken together, the rows show that Escape gives Cancel when Cancel is offered, otherwise No,
    // otherwise OK, and that the default button has no effect on it.
    QTest::newRow("question answers No") << Buttons{mbYes, mbNo} << int(mbYes) << int(mrNo);
    QTest::newRow("question, default No") << Buttons{mbYes, mbNo} << int(mbNo) << int(mrNo);
    QTest::newRow("notice answers OK") << Buttons{mbOK} << int(mbOK) << int(mrOk);
    QTest::newRow("cancel before no") << Buttons{mbYes, mbNo, mbCancel} << int(mbYes) << int(mrCancel);
    QTest::newRow("cancel before ok") << Buttons{mbOK, mbCancel} << int(mbOK) << int(mrCancel);
  }
  void escapeKey() {
    QFETCH(Buttons, set);
    QFETCH(int, defaultButton);
    QFETCH(int, result);
    const int r = withDialog(QStringLiteral("?"), mtSoru, set, defaultButton,
                             [](QDialog* d) { pressKey(d, Qt::Key_Escape); });
    QCOMPARE(r, result);
  }

  void enterKey_data() {
    QTest::addColumn<Buttons>("set");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("result");
    QTest::newRow("notice") << Buttons{mbOK} << int(mbOK) << "Tamam" << int(mrOk);
    QTest::newRow("question") << Buttons{mbYes, mbNo} << int(mbYes) << "Evet" << int(mrYes);
    // A deletion question: its default "Hayır" answers Enter.
    QTest::newRow("question, default No") << Buttons{mbYes, mbNo} << int(mbNo) << "Hayır" << int(mrNo);
    // A default that is not shown: OK, else Yes, else Retry.
    QTest::newRow("ok before yes") << Buttons{mbYes, mbOK} << int(mbCancel) << "Tamam" << int(mrOk);
    // The default Cancel is not offered and there is no OK, so Yes takes the focus.
    QTest::newRow("yes without ok") << Buttons{mbYes, mbNo} << int(mbCancel) << "Evet" << int(mrYes);
    // Neither OK nor Yes is offered, so Retry becomes the default.
    QTest::newRow("retry") << Buttons{mbAbort, mbRetry, mbIgnore} << int(mbCancel) << "Tekrar" << int(mrRetry);
  }
  void enterKey() {
    QFETCH(Buttons, set);
    QFETCH(int, defaultButton);
    QFETCH(QString, focused);
    QFETCH(int, result);
    QString seenFocus;
    const int r = withDialog(QStringLiteral("?"), mtSoru, set, defaultButton, [&](QDialog* d) {
      // Focus is read before the key press; if focus is not on a push button, seenFocus stays
      // empty and the comparison fails.
      if (auto* b = qobject_cast<QPushButton*>(d->focusWidget())) seenFocus = b->text();
      pressKey(d, Qt::Key_Return);
    });
    QCOMPARE(seenFocus, focused);
    QCOMPARE(r, result);
  }

  void defaultButtonFirstInTabOrder_data() {
    QTest::addColumn<Buttons>("set");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("first");
    QTest::newRow("yes") << Buttons{mbYes, mbNo} << int(mbYes) << "Evet";
    QTest::newRow("no") << Buttons{mbYes, mbNo} << int(mbNo) << "Hayır";
    QTest::newRow("cancel") << Buttons{mbYes, mbNo, mbCancel} << int(mbCancel) << "Vazgeç";
  }
  void defaultButtonFirstInTabOrder() {
    QFETCH(Buttons, set);
    QFETCH(int, defaultButton);
    QFETCH(QString, first);
    QString seen;
    withDialog(QStringLiteral("?"), mtSoru, set, defaultButton, [&](QDialog* d) {
      // Walks the focus chain from the dialog until it returns to the dialog; the first push
      // button that accepts Tab focus is the one Tab reaches first.
      for (QWidget* w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain()) {
        if (auto* b = qobject_cast<QPushButton*>(w); b && (b->focusPolicy() & Qt::TabFocus)) {
          seen = b->text();
          break;
        }
      }
      d->done(mrCancel);
    });
    QCOMPARE(seen, first);
  }

  void clickedButtonGivesItsCode_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::newRow("yes") << int(mbYes) << "Evet" << int(mrYes);
    QTest::newRow("no") << int(mbNo) << "Hayır" << int(mrNo);
    QTest::newRow("ok") << int(mbOK) << "Tamam" << int(mrOk);
    QTest::newRow("cancel") << int(mbCancel) << "Vazgeç" << int(mrCancel);
    QTest::newRow("abort") << int(mbAbort) << "İptal" << int(mrAbort);
    QTest::newRow("retry") << int(mbRetry) << "Tekrar" << int(mrRetry);
    QTest::newRow("ignore") << int(mbIgnore) << "Atla" << int(mrIgnore);
    QTest::newRow("no to all") << int(mbNoToAll) << "Tümüne Hayır" << int(mrNoToAll);
    QTest::newRow("yes to all") << int(mbYesToAll) << "Tümüne Evet" << int(mrYesToAll);
  }
  void clickedButtonGivesItsCode() {
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(int, result);
    // Every clickable code except mbAll, with mbHelp among them; each row also makes the clicked
    // button the default.
    const Buttons all{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbNoToAll, mbYesToAll, mbHelp};
    const int r = withDialog(QStringLiteral("?"), mtBilgi, all, button, [&](QDialog* d) {
      QPushButton* b = buttonWithText(d, text);
      // A failed QVERIFY here only returns from the lambda, so the dialog then stays open until
      // the guard closes it with -1.
      QVERIFY(b);
      QTest::mouseClick(b, Qt::LeftButton);
    });
    QCOMPARE(r, result);
  }

  void helpClosesNothing() {
    bool stillOpenAfterHelp = false;
    const int r = withDialog(QStringLiteral("?"), mtBilgi, {mbOK, mbHelp}, mbOK, [&](QDialog* d) {
      QTest::mouseClick(buttonWithText(d, QStringLiteral("Yardım")), Qt::LeftButton);
      // Visibility is read while still inside the modal loop, right after the Help click.
      stillOpenAfterHelp = d->isVisible();
      QTest::mouseClick(buttonWithText(d, QStringLiteral("Tamam")), Qt::LeftButton);
    });
    QVERIFY(stillOpenAfterHelp);
    QCOMPARE(r, int(mrOk));
  }

  void centredOnScreen() {
    QPoint centre, screenCentre;
    withDialog(QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"), mtSoru, {mbYes, mbNo}, mbYes, [&](QDialog* d) {
      centre = d->geometry().center();
      screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
      d->done(mrNo);
    });
    // Allows up to 3 pixels of combined x and y distance; for example, 2 right and 1 down still
    // passes.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 3,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(screenCentre.x()).arg(screenCentre.y())));
  }

  void hookAnswersInsteadOfDialog() {
    MessageRequest seen;
    // The hook's return value becomes MesajGoster's result; no timers are running, so a dialog
    // that appeared here would never be closed.
    setMessageHook([&](const MessageRequest& r) {
      seen = r;
      return int(mrNo);
    });
    // The text ends in a blank, and the hook must receive it with that blank intact.
    QCOMPARE(MesajGoster(QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz "), mtSoru, {mbYes, mbNo}, mbNo), int(mrNo));
    QCOMPARE(seen.metin, QStringLiteral("Tüm Sepeti Silmek İstiyor musunuz "));
    QCOMPARE(seen.tur, int(mtSoru));
    QVERIFY(seen.dugmeler == Buttons({mbYes, mbNo}));
    QCOMPARE(seen.varsayilan, int(mbNo));
  }

  void fromWorkerShownOnUiThread() {
    QThread* ui = QThread::currentThread();
    // Atomic because the hook writes it on one thread while this thread reads it.
    std::atomic<QThread*> shownOn{nullptr};
    setMessageHook([&](const MessageRequest&) {
      shownOn = QThread::currentThread();
      return int(mrOk);
    });
    // -1 marks "no answer yet"; the hook only ever returns mrOk.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = MesajGoster(QStringLiteral("x"), mtHata, {mbOK}, mbOK); });
    // QTRY_VERIFY processes events while it waits, which lets the UI thread run a request
    // forwarded from the worker; a plain blocking wait could never see the hook run.
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, kPatienceMs);
    // Joined before the comparisons, so the worker has finished and its std::thread can be
    // destroyed without terminating the program.
    worker.join();
    QCOMPARE(result.load(), int(mrOk));
    // The hook must have run on the test's main thread, not on the worker.
    QCOMPARE(shownOn.load(), ui);
  }
};

QTEST_MAIN(MesajGosterTest)
#include "test_mesajgoster.moc"
