#pragma once

#include "shell/messages.h"
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class TDemoDM;
class TFormdl;
class TFormmain;
class TFormmmxg;
class TGlobal;

// Whether this run of a suite works on the tests' private PostgreSQL server
// (KELVARO_TEST_ENGINE=postgresql, the server's folder in the file that
// KELVARO_PG_STATE names) instead of the SQLite file.
bool OnServer();
// The libpq connection text of a database on that server.
QString ServerConnection(const QString &database);

// A program folder of its own for one test: a temporary folder that holds
// the program file's name, the first-content database and the settings
// file. Message boxes are scripted and ending the program is only recorded.
// On the server, the database is a new one of its own there, named in the
// settings file's [Database] section.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withDatabase = true);
    ~ProgramFolder();

    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QString DatabasePath() const { return Path(QStringLiteral("qvnDemo.mdb")); }
    QString SettingsPath() const { return Path(QStringLiteral("kelvaro.ini")); }
    void WriteFile(const QString &name, const QByteArray &bytes) const;
    // The shipped slip template as report/st.rmf, in place of any there.
    void InstallTemplate() const;
    QByteArray ReadFile(const QString &name) const;

    // The [Database] section that points the program at the server (empty on SQLite).
    QByteArray DatabaseSection() const;
    const QString &ServerDatabase() const { return m_serverDatabase; }
    // A connection of its own to the folder's database (the file, or its
    // database on the server), as another program would have one.
    QSqlDatabase OpenSeparately(const QString &connectionName) const;
    // Runs the statements there on a connection of their own, closed
    // afterwards; false at the first that fails.
    bool RunSeparately(const QStringList &statements) const;

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;
};

// A part of a zip package (an .xlsx) as unzip reads it, which checks its
// CRC; `sound` tells whether unzip found nothing wrong.
QByteArray PackagePart(const QString &file, const QString &name, bool *sound = nullptr);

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
