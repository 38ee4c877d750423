#pragma once

// The window layer's test helpers, over the core's (coresupport.h).
#include "coresupport.h"
#include "shell/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

class TDemoDM;
class TFormdl;
class TFormmain;
class TFormmmxg;
class TGlobal;

// The main window as the program builds it, in a program folder of its own,
// with its login dialog answered as the super user.
struct MainWindowFixture {
    explicit MainWindowFixture(bool withDatabase = true, const QByteArray &settings = QByteArray());
    ~MainWindowFixture();
    // As the user selects a tab.
    void select(QWidget *page);
    // Answers the next login: the number typed, the password, "确定".
    static void QueueLogin(const QString &number, const QString &password);

    ProgramFolder folder;
    std::unique_ptr<TGlobal> global;
    std::unique_ptr<TFormmain> form;
    std::unique_ptr<TDemoDM> dm;
    std::unique_ptr<TFormmmxg> mmxg;
    std::unique_ptr<TFormdl> dl;
};

// After a restore of a handed backup (slips 0000000001 to 3 of 老客户) over
// a database holding slip 0000000009 of 现在的, as the restore said it in
// `shown`: with a `refusal`, refused saying so and the data as it was;
// without, restored, and one save at the counter takes number 4 with no
// restored slip lost. Verifies with QVERIFY (see QTest::currentTestFailed()).
void CheckRestoreOutcome(MainWindowFixture &f, const QList<Msg::Shown> &shown, const QString &refusal,
                         const std::function<void()> &nothingForeignCameAlong);

// Types text into a widget as the keyboard (or an input method) delivers
// it: one key event per character, Chinese included.
void TypeText(QWidget *widget, const QString &text);

// Works the next modal dialog of a type once it is shown by a real, modal
// exec (no scripted seam): `act` runs on it from the dialog's own event loop.
template <typename Dialog> void WhenShown(QObject *context, std::function<void(Dialog &)> act) {
    auto *timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, clock, act] {
        if (auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*d);
        } else if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            qWarning("the expected dialog was never shown");
        }
    });
    timer->start();
}
