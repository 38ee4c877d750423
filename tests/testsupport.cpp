#include "testsupport.h"

#include "app/formdl.h"
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "entry/entrytab.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/operator.h"
#include "shell/settings.h"
#include "widgets/controls.h"
#include "widgets/messagebox.h"
#include "widgets/modal.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

// Every suite shows the real boxes whenever it is not scripting them.
static const bool g_messageBoxes = (MessageBoxes::Install(), true);

bool OnServer() {
    return qgetenv("KELVARO_TEST_ENGINE") == "postgresql";
}

namespace {

QString serverSocket() {
    QFile state(QString::fromLocal8Bit(qgetenv("KELVARO_PG_STATE")));
    if (!state.open(QIODevice::ReadOnly))
        qFatal("KELVARO_PG_STATE names no state file of the private PostgreSQL server (scripts/test-postgres)");
    return QString::fromLocal8Bit(state.readAll().trimmed()) + QStringLiteral("/run");
}

// Runs statements on the server's maintenance database.
void onServer(const QStringList &statements) {
    const QString name = QStringLiteral("tests-maintenance");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(ServerConnection(QStringLiteral("postgres")));
        if (!db.open())
            qFatal("the private PostgreSQL server: %s", qPrintable(db.lastError().text()));
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                qFatal("%s: %s", qPrintable(s), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A database with the schema and the first content, made once per test
// program and copied for each test: copying is fast, hashing passwords is not.
QString firstContentTemplate() {
    static const QString name = [] {
        const QString n = QStringLiteral("kelvaro_first_%1").arg(QCoreApplication::applicationPid());
        onServer({QStringLiteral("CREATE DATABASE %1 TEMPLATE kelvaro_template").arg(n)});
        QString error;
        if (!FirstContent::CreateOnServer(ServerConnection(n), &error))
            qFatal("first content on the server: %s", qPrintable(error));
        return n;
    }();
    return name;
}

} // namespace

QString ServerConnection(const QString &database) {
    return QStringLiteral("host='%1' user='kelvaro' dbname='%2'").arg(serverSocket(), database);
}

ProgramFolder::ProgramFolder(bool withDatabase) {
    QVERIFY2(m_dir.isValid(), "temporary folder");
    App::SetProgramFile(m_dir.filePath(QStringLiteral("kelvaro")));
    App::ResetTerminated();
    App::SetTerminateAction([] {});
    Msg::SetScripted(true);
    Modal::SetScripted(true);
    Operator::SetCurrent(QString());
    if (OnServer()) {
        static int serial = 0;
        m_serverDatabase = QStringLiteral("kelvaro_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        if (withDatabase)
            onServer({QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_serverDatabase, firstContentTemplate())});
        WriteFile(QStringLiteral("kelvaro.ini"), QByteArray());
        return;
    }
    if (withDatabase) {
        QString error;
        if (!FirstContent::Create(DatabasePath(), &error))
            qFatal("first content: %s", qPrintable(error));
    }
}

bool ProgramFolder::RunSeparately(const QStringList &statements) const {
    const QString name = QStringLiteral("separately");
    bool ok = true;
    {
        QSqlDatabase db = OpenSeparately(name);
        QSqlQuery q(db);
        for (const QString &statement : statements)
            if (ok && !q.exec(statement))
                ok = false;
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QByteArray PackagePart(const QString &file, const QString &name, bool *sound) {
    // unzip takes names as patterns: a bracket is itself when escaped.
    QString pattern = name;
    pattern.replace(QLatin1Char('['), QStringLiteral("\\[")).replace(QLatin1Char(']'), QStringLiteral("\\]"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, pattern});
    unzip.waitForFinished();
    if (sound)
        *sound = unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
    return unzip.readAllStandardOutput();
}

QSqlDatabase ProgramFolder::OpenSeparately(const QString &connectionName) const {
    if (m_serverDatabase.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(DatabasePath());
        db.open();
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setConnectOptions(ServerConnection(m_serverDatabase));
    db.open();
    return db;
}

QByteArray ProgramFolder::DatabaseSection() const {
    if (m_serverDatabase.isEmpty())
        return QByteArray();
    return QStringLiteral("[Database]\nEngine=PostgreSQL\nHost=%1\nUser=kelvaro\nDatabase=%2\n")
        .arg(serverSocket(), m_serverDatabase)
        .toUtf8();
}

ProgramFolder::~ProgramFolder() {
    Msg::SetScripted(false);
    Modal::SetScripted(false);
    App::SetProgramFile(QString());
}

void ProgramFolder::InstallTemplate() const {
    QDir().mkpath(Path(QStringLiteral("report")));
    QFile::remove(Path(QStringLiteral("report/st.rmf")));
    if (!QFile::copy(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"),
                     Path(QStringLiteral("report/st.rmf"))))
        qFatal("cannot install the slip template");
}

void ProgramFolder::WriteFile(const QString &name, const QByteArray &bytes) const {
    // On the server, the settings always name it.
    QByteArray content = bytes;
    if (name == QLatin1String("kelvaro.ini") && !m_serverDatabase.isEmpty()) {
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += DatabaseSection();
    }
    QFile f(Path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(name));
}

QByteArray ProgramFolder::ReadFile(const QString &name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

MainWindowFixture::MainWindowFixture(bool withDatabase, const QByteArray &settings) : folder(withDatabase) {
    if (!settings.isNull())
        folder.WriteFile(QStringLiteral("kelvaro.ini"), settings);
    global = std::make_unique<TGlobal>(folder.SettingsPath());
    form = std::make_unique<TFormmain>(*global);
    dm = std::make_unique<TDemoDM>();
    form->SetDataModule(dm.get());
    mmxg = std::make_unique<TFormmmxg>();
    mmxg->SetDataModule(dm.get());
    dl = std::make_unique<TFormdl>(*global);
    dl->SetDataModule(dm.get());
    form->SetDialogs(dl.get(), mmxg.get());
    QueueLogin(QStringLiteral("001"), QStringLiteral("1"));
}

MainWindowFixture::~MainWindowFixture() {
    form.reset();
    dl.reset();
    mmxg.reset();
    dm.reset();
}

void MainWindowFixture::QueueLogin(const QString &number, const QString &password) {
    Modal::Queue([number, password](QDialog &dialog) {
        auto &login = static_cast<TFormdl &>(dialog);
        login.ComboBox1->setEditText(number);
        login.Edit1->setText(password);
        QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
    });
}

void MainWindowFixture::select(QWidget *page) {
    form->pg1->setCurrentWidget(page);
}

void TypeText(QWidget *widget, const QString &text) {
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }
}

void CheckRestoreOutcome(MainWindowFixture &f, const QList<Msg::Shown> &shown, const QString &refusal,
                         const std::function<void()> &nothingForeignCameAlong) {
    QVERIFY(!shown.isEmpty());
    QSqlQuery q(f.dm->democnn.Database());
    if (!refusal.isEmpty()) {
        // Refused before anything changed, saying why.
        QVERIFY2(shown.last().text.contains(QStringLiteral("不能恢复")) && shown.last().text.contains(refusal),
                 qPrintable(shown.last().text));
        QVERIFY(q.exec(QStringLiteral("select khxm from app_djb")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("现在的"));
        QVERIFY(!q.next());
        return;
    }
    QVERIFY2(shown.last().text.startsWith(QStringLiteral("数据恢复完毕")), qPrintable(shown.last().text));
    nothingForeignCameAlong();
    if (QTest::currentTestFailed())
        return;
    // One save, the customer known, as at the counter.
    TEntryTab &entry = *f.form->TabSheet1;
    QCOMPARE(entry.Text(5), QStringLiteral("0000000004"));
    entry.SetText(1, QStringLiteral("老客户"));
    entry.SetText(2, QStringLiteral("139"));
    entry.SetText(7, QStringLiteral("冰箱"));
    QTest::mouseClick(entry.BitBtn5, Qt::LeftButton);
    QVERIFY(Msg::TakeShown().isEmpty());
    QVERIFY(q.exec(QStringLiteral("select djh from app_djb order by iid")));
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    QCOMPARE(numbers, QStringList({"0000000001", "0000000002", "0000000003", "0000000004"}));
}
