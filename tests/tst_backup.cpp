/*
 * Tests the backup dialog TFormxtbf, its restore list TFormhf and the folder chooser Tqdljfm
 * against a real database in a fresh ProgramFolder for each test. init opens the data module and a
 * customer query before building the dialog, and cleanup tears them down in reverse order and
 * clears the after-copy hook. backUp fixes the clock so copies get predictable dated names.
 * restore answers the list with the wanted row, or with the other-file button and a scripted file
 * dialog. Most tests check the messages Msg recorded, the files left in the backup folder, and
 * that the live query stayed active.
 */
#include "app/formmain.h"
#include "backup/backupfiles.h"
#include "backup/backupform.h"
#include "data/database.h"
#include "data/demodm.h"
#include "entry/entrytab.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/messages.h"
#include "testsupport.h"
#include "widgets/controls.h"
#include "widgets/filedialogs.h"
#include "widgets/look.h"
#include "widgets/modal.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// Backing up and restoring the database file.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // The look is applied once for the whole program, before any widget is built.
    void initTestCase() { Look::Apply(*qApp); }
    void init();
    void cleanup();

    void backupToTheDefaultFolder();
    void ownFolderIsRefused_data();
    void ownFolderIsRefused();
    void missingFolderIsRefused();
    void failedCopyKeepsTheOldBackup();
    void copiesAreTheOwnersAlone_data();
    void copiesAreTheOwnersAlone();
    void leftoversOfAKilledRunGo();
    void copyDamagedAfterWritingIsRefused_data();
    void copyDamagedAfterWritingIsRefused();
    void pathKeys_data();
    void pathKeys();
    void modeButtons();
    void restoreRoundTrip();
    void restoreRefusesOtherFiles();
    void chooserWritesTheFolder();
    void chooserShowsTheChosenFolderAndItsFiles();
    void chooserOpensOnTheFolderTyped_data();
    void chooserOpensOnTheFolderTyped();
    void generationsAreKept();
    void backupHasEveryCommittedSlip();
    void bareFolderNameCountsFromTheProgram();
    void linkAtTheBackupIsReplaced();
    void unsoundCopiesAreRefused_data();
    void unsoundCopiesAreRefused();
    void restoreListsBackupsAndSafetyCopies();
    void restoreThenSaveOverwritesNoRestoredSlip();
    void hostileBackupsBringOnlyRows_data();
    void hostileBackupsBringOnlyRows();

private:
    void exec(const QString &sql);
    int customers();
    // Backs up with the 备份 button of a new dialog and says what it showed.
    QList<Msg::Shown> backUp(const QDateTime &at);
    // Restores the copy at `path` through the list of backups (or 其他文件… when it is not listed).
    QList<Msg::Shown> restore(const QString &path);
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TDemoDM> m_dm;
    std::unique_ptr<TFormxtbf> m_form;
};

void TestBackup::init() {
    // The folder comes first: its constructor sets the program file and scripts messages and modal
    // dialogs, and the data module and the dialog then rely on them.
    m_folder = std::make_unique<ProgramFolder>();
    // File dialogs stay scripted until cleanup and answer from FileDialogs::QueueAnswer.
    FileDialogs::SetScripted(true);
    m_dm = std::make_unique<TDemoDM>();
    Database::Open(*m_dm);
    m_dm->qkh.SQL.Add(QStringLiteral("select * from app_khxxb order by iid "));
    // The customer query stays open so tests can check it is still active after a backup, a sign
    // the connection was never closed.
    m_dm->qkh.Open();
    m_form = std::make_unique<TFormxtbf>(*m_dm);
}

void TestBackup::cleanup() {
    // Cleared before anything else, so a damaging hook set by one test never runs in the next.
    BackupFiles::SetAfterCopyWritten({});
    m_form.reset();
    m_dm.reset();
    FileDialogs::SetScripted(false);
    // The folder goes last: its destructor turns scripting off and clears the program file once
    // the dialog and the data module are gone.
    m_folder.reset();
}

void TestBackup::exec(const QString &sql) {
    // A failing QVERIFY returns only from this helper; the calling test goes on, but is marked
    // failed.
    QVERIFY(QSqlQuery(m_dm->democnn.Database()).exec(sql));
}

int TestBackup::customers() {
    QSqlQuery q(m_dm->democnn.Database());
    q.exec(QStringLiteral("select count(*) from app_khxxb"));
    // -1 when the count cannot be read, a value no real count equals.
    return q.next() ? q.value(0).toInt() : -1;
}

void TestBackup::backupToTheDefaultFolder() {
    // In default mode the path is the program folder's backup folder, and it cannot be edited.
    QCOMPARE(m_form->Edit1->text(), m_folder->Path(QStringLiteral("backup")));
    QVERIFY(!m_form->Edit1->isEnabled());
    const QString backup = m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"));
    exec(QStringLiteral("insert into app_khxxb (khxm) values ('客户')"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("提示"));
    // Where it went is part of the message.
    QCOMPARE(shown[0].text, QStringLiteral("数据备份完毕\n备份文件：%1").arg(QDir::toNativeSeparators(backup)));
    QCOMPARE(shown[0].icon, Msg::Icon::Information);
    // A successful backup accepts the dialog.
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
    QVERIFY(m_dm->democnn.Connected());
    QVERIFY(m_dm->qkh.Active());
    const BackupFiles::Inspection copy = BackupFiles::Inspect(backup);
    QVERIFY2(copy.usable, qPrintable(copy.problem));
    // Hidden files are listed too, so a leftover temporary dot-file would make the comparison
    // fail.
    QCOMPARE(QDir(m_folder->Path(QStringLiteral("backup"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"qvnDemo.mdb"});
}

void TestBackup::ownFolderIsRefused_data() {
    QTest::addColumn<QString>("spelling");
    // Every row names the program's own folder: as it is, with a trailing separator, through ".",
    // or down into backup and back up through "..".
    QTest::newRow("the folder") << "";
    QTest::newRow("with a trailing separator") << "/";
    QTest::newRow("through a dot") << "/.";
    QTest::newRow("through a detour") << "/backup/..";
}

void TestBackup::ownFolderIsRefused() {
    QFETCH(QString, spelling);
    // The backup folder is made so that the "/backup/.." spelling leads through a folder that
    // exists.
    QDir().mkpath(m_folder->Path(QStringLiteral("backup")));
    const QByteArray before = m_folder->ReadFile(QStringLiteral("qvnDemo.mdb"));
    QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
    m_form->Edit1->setText(QFileInfo(m_folder->DatabasePath()).absolutePath() + spelling);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("备份路径不对，不能备份！"));
    QCOMPARE(shown[0].icon, Msg::Icon::None);
    // The database file is unchanged byte for byte.
    QCOMPARE(m_folder->ReadFile(QStringLiteral("qvnDemo.mdb")), before);
    QVERIFY(m_dm->qkh.Active()); // the connection was never closed
}

void TestBackup::missingFolderIsRefused() {
    QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
    m_form->Edit1->setText(m_folder->Path(QStringLiteral("no/such/folder")));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("提示"));
    QCOMPARE(shown[0].text, QStringLiteral("路径不存在，不能备份！"));
    QVERIFY(m_dm->qkh.Active());
}

void TestBackup::failedCopyKeepsTheOldBackup() {
    // Something that cannot be replaced stands where the backup goes.
    const QString target = m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"));
    // A folder at the backup's path cannot be replaced by a file, so the copy's final step must
    // fail.
    QVERIFY(QDir().mkpath(target));
    m_folder->WriteFile(QStringLiteral("backup/qvnDemo.mdb/old"), "the old backup");
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据备份出错，请确定退出了所有应用程序！\n")),
             qPrintable(shown[0].text));
    QCOMPARE(shown[0].icon, Msg::Icon::Information);
    QCOMPARE(m_folder->ReadFile(QStringLiteral("backup/qvnDemo.mdb/old")), QByteArray("the old backup"));
    // No file at all: the failed copy's temporary file is gone, and the folder at the target is
    // not listed as a file.
    QCOMPARE(QDir(m_folder->Path(QStringLiteral("backup"))).entryList(QDir::Files | QDir::Hidden),
             QStringList()); // no stray copy
    QVERIFY(m_dm->democnn.Connected());
    QVERIFY(m_dm->qkh.Active());
    // A failed backup leaves the dialog not accepted.
    QVERIFY(m_form->result() != QDialog::Accepted);
}

namespace {

unsigned modeOf(const QString &path) {
    // Only the permission bits are kept and the file-type bits are masked off. A failed stat gives
    // 0, which matches none of the expected modes.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

void TestBackup::copiesAreTheOwnersAlone_data() {
    // Each row pairs a folder mode with the modes expected. With the folders set to 02750 (group
    // may read), copies become 0640 and the database 0640. With 02770 (group may write), the
    // database becomes 0660.
    QTest::addColumn<unsigned>("folderMode"); // the folders, as set for the staff's group; 0: as made
    QTest::addColumn<unsigned>("mode");       // the copies
    QTest::addColumn<unsigned>("databaseMode");
    QTest::newRow("the owner's") << 0u << 0600u << 0600u;
    QTest::newRow("a folder the group reads") << 02750u << 0640u << 0640u;
    QTest::newRow("a folder the group writes in") << 02770u << 0640u << 0660u;
}

void TestBackup::copiesAreTheOwnersAlone() {
    QFETCH(unsigned, folderMode);
    QFETCH(unsigned, mode);
    QFETCH(unsigned, databaseMode);
    const QString folder = m_folder->Path(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(folder));
    if (folderMode) {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);
        // Path(QString()) is the program folder itself, where the database lives.
        QVERIFY(::chmod(QFile::encodeName(m_folder->Path(QString())).constData(), folderMode) == 0);
    }
    // As an earlier version, and the usual umask, left them: readable by all.
    const QString database = m_folder->DatabasePath();
    QVERIFY(::chmod(QFile::encodeName(database).constData(), 0644) == 0);
    // An empty dated file and a real dated copy, both left readable by all, stand for older
    // backups.
    m_folder->WriteFile(QStringLiteral("backup/qvnDemo-20261101-180000.mdb"), QByteArray());
    QFile::copy(database, m_folder->Path(QStringLiteral("backup/qvnDemo-20261102-180000.mdb")));
    QVERIFY(::chmod(QFile::encodeName(m_folder->Path(QStringLiteral("backup/qvnDemo-20261102-180000.mdb"))).constData(),
                    0644) == 0);

    // Two backups on following days: the second moves the first aside under a dated name.
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 10), QTime(18, 0))).size(), 1);
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 11), QTime(18, 0))).size(), 1);
    // The new copies are made so, and the old ones and the database tightened.
    for (const QString &file : QDir(folder).entryList({QStringLiteral("qvnDemo*")}, QDir::Files))
        QVERIFY2(modeOf(QDir(folder).filePath(file)) == mode,
                 qPrintable(QStringLiteral("%1: %2").arg(file).arg(modeOf(QDir(folder).filePath(file)), 0, 8)));
    // At least three copies, so the loop above cannot pass by finding none.
    QVERIFY(QDir(folder).entryList({QStringLiteral("qvnDemo*")}, QDir::Files).size() >= 3);
    QCOMPARE(modeOf(database), databaseMode);
    // A safety copy before a restore alike.
    QVERIFY(restore(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))).size() >= 1);
    const QStringList safety = QDir(folder).entryList({QStringLiteral("qvnDemo-safety-*")}, QDir::Files);
    QCOMPARE(safety.size(), 1);
    QCOMPARE(modeOf(QDir(folder).filePath(safety[0])), mode);
    // The restored database is written by the staff as the one before it.
    QCOMPARE(modeOf(database), databaseMode);
}

void TestBackup::leftoversOfAKilledRunGo() {
    // What a backup killed half way, and a restore killed before its swap, left.
    const QString folder = m_folder->Path(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(folder));
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    // Every leftover holds the same bytes. Those meant to be removed are backdated an hour; a
    // fresh one must be kept, as another till may still be writing it.
    const auto leave = [&](const QString &name, bool old) {
        m_folder->WriteFile(name, "half a copy");
        if (old) {
            QFile f(m_folder->Path(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    };
    leave(QStringLiteral("backup/.qvnDemo.mdb.1f2e3d4c"), true);
    leave(QStringLiteral("backup/.qvnDemo-safety-20261201-100000.mdb.0a0b0c0d"), true);
    leave(QStringLiteral("qvnDemo.mdb.restoring"), true);
    leave(QStringLiteral("backup/.qvnDemo.mdb.5a6b7c8d"), false); // another till's backup, being written now
    // Old, but not named after the database, so it is kept.
    leave(QStringLiteral("backup/.notes.txt.1f2e3d4c"), true);    // not a copy of ours
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 10), QTime(18, 0))).size(), 1);
    QVERIFY(!QFile::exists(m_folder->Path(QStringLiteral("backup/.qvnDemo.mdb.1f2e3d4c"))));
    QVERIFY(!QFile::exists(m_folder->Path(QStringLiteral("backup/.qvnDemo-safety-20261201-100000.mdb.0a0b0c0d"))));
    QVERIFY(!QFile::exists(m_folder->Path(QStringLiteral("qvnDemo.mdb.restoring"))));
    QVERIFY(QFile::exists(m_folder->Path(QStringLiteral("backup/.qvnDemo.mdb.5a6b7c8d"))));
    QVERIFY(QFile::exists(m_folder->Path(QStringLiteral("backup/.notes.txt.1f2e3d4c"))));
    // At the next start too.
    leave(QStringLiteral("qvnDemo.mdb.new"), true);
    // A new data module opening the database stands for the program's next start.
    TDemoDM dm;
    Database::Open(dm);
    QVERIFY(!QFile::exists(m_folder->Path(QStringLiteral("qvnDemo.mdb.new"))));
}

void TestBackup::copyDamagedAfterWritingIsRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("a page overwritten") << "overwrite";
}

void TestBackup::copyDamagedAfterWritingIsRefused() {
    QFETCH(QString, damage);
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 10), QTime(18, 0))).size(), 1);
    const QByteArray sound = m_folder->ReadFile(QStringLiteral("backup/qvnDemo.mdb"));
    // A new customer makes the second backup differ from the first, so a damaged copy that slipped
    // through would show in the byte comparison below.
    exec(QStringLiteral("insert into app_khxxb (khxm) values ('新客户')"));
    // The copy goes bad between being written and being checked.
    BackupFiles::SetAfterCopyWritten([damage](const QString &copy) {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncate")) {
            QVERIFY(f.resize(f.size() / 2));
        } else {
            QVERIFY(f.seek(4096));
            f.write(QByteArray(4096, '\xa5'));
        }
    });
    const QList<Msg::Shown> shown = backUp(QDateTime(QDate(2026, 12, 11), QTime(18, 0)));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("数据备份出错")) &&
                 !shown[0].text.contains(QStringLiteral("完毕")),
             qPrintable(shown[0].text));
    // The previous backup stays the newest, unchanged, and nothing is left beside it.
    QCOMPARE(m_folder->ReadFile(QStringLiteral("backup/qvnDemo.mdb")), sound);
    // No dated copy either: the failed backup did not move the previous one aside.
    QCOMPARE(QDir(m_folder->Path(QStringLiteral("backup"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"qvnDemo.mdb"});
    QVERIFY(m_dm->qkh.Active());
}

void TestBackup::pathKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters and digits") << "Backup2026"
                                        << "Backup2026";
    // Only letters and digits are accepted, so "a:\b/c.d e-f" keeps "abcdef".
    QTest::newRow("separators and punctuation dropped") << "a:\\b/c.d e-f"
                                                        << "abcdef";
}

void TestBackup::pathKeys() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    m_form->show();
    QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
    m_form->Edit1->clear();
    QTest::keyClicks(m_form->Edit1, typed);
    QCOMPARE(m_form->Edit1->text(), text);
    QTest::keyClick(m_form->Edit1, Qt::Key_Backspace);
    // Backspace still works: "abcdef" becomes "abcde".
    QCOMPARE(m_form->Edit1->text(), text.chopped(1));
}

void TestBackup::modeButtons() {
    m_form->show();
    QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
    QVERIFY(m_form->Edit1->isEnabled());
    QVERIFY(m_form->BitBtn4->isEnabled());
    // Switching to a typed path keeps the default folder as the starting text.
    QCOMPARE(m_form->Edit1->text(), m_folder->Path(QStringLiteral("backup"))); // kept
    m_form->Edit1->setText(QStringLiteral("elsewhere"));
    QTest::mouseClick(m_form->RadioButton1, Qt::LeftButton);
    // Switching back restores the default folder, dropping what was typed.
    QCOMPARE(m_form->Edit1->text(), m_folder->Path(QStringLiteral("backup")));
    QVERIFY(!m_form->Edit1->isEnabled());
}

QList<Msg::Shown> TestBackup::backUp(const QDateTime &at) {
    // The fixed time gives the dated copy names; it is set only around the click.
    Clock::SetFixed(at);
    // A new dialog for each backup, as the operator would open it; m_form is left untouched.
    TFormxtbf form(*m_dm);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    Clock::SetFixed(QDateTime());
    return Msg::TakeShown();
}

QList<Msg::Shown> TestBackup::restore(const QString &path) {
    TFormxtbf form(*m_dm);
    // Runs on the restore list once it is shown. It looks in column 4 for the path in native form.
    // If listed, it selects that row and restores; otherwise it queues the path for the file
    // dialog and clicks OtherButton.
    Modal::Queue([path](QDialog &dialog) {
        auto &list = static_cast<TFormhf &>(dialog);
        for (int row = 0; row < list.List->rowCount(); ++row)
            if (list.List->item(row, 4)->text() == QDir::toNativeSeparators(path)) {
                list.List->selectRow(row);
                QTest::mouseClick(list.RestoreButton, Qt::LeftButton);
                return;
            }
        FileDialogs::QueueAnswer(path);
        QTest::mouseClick(list.OtherButton, Qt::LeftButton);
    });
    // Answers the confirmation question before the restore.
    Msg::QueueAnswer(Msg::Answer::Yes);
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    return Msg::TakeShown();
}

void TestBackup::restoreRoundTrip() {
    exec(QStringLiteral("insert into app_khxxb (khxm) values ('备份前')"));
    backUp(QDateTime(QDate(2026, 12, 1), QTime(18, 0)));
    exec(QStringLiteral("insert into app_khxxb (khxm) values ('备份后')"));
    // The backup holds one customer and the live data two.
    QCOMPARE(customers(), 2);

    const QList<Msg::Shown> shown = restore(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb")));
    // Two messages: the question, then the completion.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].title, QStringLiteral("询问"));
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("数据恢复完毕")), qPrintable(shown[1].text));
    QCOMPARE(customers(), 1);
    QVERIFY(m_dm->qkh.Active());
    QCOMPARE(m_dm->qkh.RecordCount(), 1);
    // The data before the restore is kept where the restore lists it.
    const QStringList safety =
        QDir(m_folder->Path(QStringLiteral("backup"))).entryList({QStringLiteral("qvnDemo-safety-*.mdb")});
    QCOMPARE(safety.size(), 1);
    // The completion message names the safety copy's file.
    QVERIFY(shown[1].text.contains(safety.first()));
    {
        // The safety copy is opened on a connection of its own inside a block, so removeDatabase
        // below finds no handle left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("safety"));
        db.setDatabaseName(m_folder->Path(QStringLiteral("backup/") + safety.first()));
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.exec(QStringLiteral("select count(*) from app_khxxb"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("safety"));
}

void TestBackup::restoreRefusesOtherFiles() {
    m_folder->WriteFile(QStringLiteral("junk.mdb"), "not a database at all");
    const QByteArray before = m_folder->ReadFile(QStringLiteral("qvnDemo.mdb"));
    const QList<Msg::Shown> shown = restore(m_folder->Path(QStringLiteral("junk.mdb")));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("所选文件不是本系统的数据库，不能恢复！")),
             qPrintable(shown[0].text));
    QCOMPARE(m_folder->ReadFile(QStringLiteral("qvnDemo.mdb")), before);
    QVERIFY(m_dm->qkh.Active());
    // Refused before any safety copy was made: the backup folder was never even created.
    QVERIFY(!QDir(m_folder->Path(QStringLiteral("backup"))).exists());
}

void TestBackup::chooserWritesTheFolder() {
    // A non-ASCII folder name.
    const QString place = m_folder->Path(QStringLiteral("u盘"));
    QVERIFY(QDir().mkpath(place));
    Tqdljfm chooser(m_form->Edit1, m_form.get());
    // On this platform the root is among the drives.
    QVERIFY(Tqdljfm::Drives().contains(QStringLiteral("/")));
    chooser.SetFolder(place);
    // Answers the new-folder prompt. BitBtn1 makes the folder inside the current one, and BitBtn2
    // then writes the current folder into Edit1 and accepts.
    Modal::Queue([](QDialog &dialog) {
        auto &input = static_cast<QInputDialog &>(dialog);
        QCOMPARE(input.windowTitle(), QStringLiteral("新建文件夹"));
        input.setTextValue(QStringLiteral("每日备份"));
        input.accept();
    });
    QTest::mouseClick(chooser.BitBtn1, Qt::LeftButton);
    QVERIFY(QFileInfo(place + QStringLiteral("/每日备份")).isDir());
    QTest::mouseClick(chooser.BitBtn2, Qt::LeftButton);
    // The current folder is still place, not the subfolder just made.
    QCOMPARE(m_form->Edit1->text(), place);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
}

void TestBackup::chooserShowsTheChosenFolderAndItsFiles() {
    // A folder five levels down, with a backup, another file and a subfolder in it.
    const QString deep = m_folder->Path(QStringLiteral("店里/备份/二〇二六年/十二月/每日"));
    QVERIFY(QDir().mkpath(deep + QStringLiteral("/旧的")));
    m_folder->WriteFile(QStringLiteral("店里/备份/二〇二六年/十二月/每日/qvnDemo.mdb"), "x");
    m_folder->WriteFile(QStringLiteral("店里/备份/二〇二六年/十二月/每日/说明.txt"), "x");
    m_form->Edit1->setText(deep);
    Tqdljfm chooser(m_form->Edit1, m_form.get());
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QTreeView *tree = chooser.DirectoryListBox1;
    QCOMPARE(chooser.CurrentFolder(), deep);
    // In view, its name starting inside the list (five levels deep in a narrow list).
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).topLeft()));
    // The file list: the database files only, no folders.
    // (The list is filled as the folder is read: wait for what it settles on.)
    QListView *files = chooser.FileListBox1;
    QTRY_COMPARE(files->model()->index(0, 0, files->rootIndex()).data().toString(), QStringLiteral("qvnDemo.mdb"));
    // Exactly one row: the text file and the subfolder are left out.
    QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 1);
}

void TestBackup::chooserOpensOnTheFolderTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // below the program's folder
    // Rows: the default mode opens on backup; a bare name counts from the program's folder; a bare
    // name not yet made opens on the program folder itself (empty); an absolute path opens as
    // typed.
    QTest::newRow("the default folder") << "<default>"
                                        << "backup";
    QTest::newRow("a bare name") << "daily"
                                 << "daily";
    QTest::newRow("a bare name, still to be made") << "weekly"
                                                   << "";
    QTest::newRow("an absolute path") << "<absolute>"
                                      << "店里/每日";
}

void TestBackup::chooserOpensOnTheFolderTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("backup"))));
    QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("daily"))));
    QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("店里/每日"))));
    if (typed == QLatin1String("<absolute>"))
        typed = m_folder->Path(QStringLiteral("店里/每日"));
    if (typed != QLatin1String("<default>")) {
        QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
        m_form->Edit1->setText(typed);
    }
    // Wherever an earlier choice left the process's working folder.
    QDir::setCurrent(QDir::tempPath());
    Tqdljfm chooser(m_form->Edit1, m_form.get());
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // cleanPath makes the empty row compare as the program folder itself.
    const QString want = QDir::cleanPath(m_folder->Path(shown));
    QCOMPARE(chooser.CurrentFolder(), want);
    QTreeView *tree = chooser.DirectoryListBox1;
    QVERIFY(tree->selectionModel()->isSelected(tree->currentIndex()));
    // In view both ways: its name starts inside the list, not off to a side.
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).topLeft()));
    // And still there once the list has settled, its folders read and sorted.
    QTest::qWait(200);
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).topLeft()));
}

void TestBackup::generationsAreKept() {
    // Twelve days of backups: the newest under the usual name, the ten
    // before it under their dates, the oldest gone.
    for (int day = 1; day <= 12; ++day) {
        // Day d adds slip d, then backs up at 18:00 on day d.
        exec(
            QStringLiteral("insert into app_djb (djh, khxm) values ('%1', '客户')").arg(day, 10, 10, QLatin1Char('0')));
        const QList<Msg::Shown> shown = backUp(QDateTime(QDate(2026, 11, day), QTime(18, 0)));
        QCOMPARE(shown.size(), 1);
        // The file time of the previous backup dates it.
        QFile f(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb")));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The new backup gets that day's time, so the next backup moves it aside under that day's
        // date instead of the time of the run.
        QVERIFY(f.setFileTime(QDateTime(QDate(2026, 11, day), QTime(18, 0)), QFileDevice::FileModificationTime));
    }
    const QStringList files = QDir(m_folder->Path(QStringLiteral("backup"))).entryList(QDir::Files | QDir::Hidden);
    // Eleven files: the newest (12 slips) and ten dated copies from day 2 to day 11. Day 1's copy
    // is pruned, and day 2's holds its two slips.
    QCOMPARE(files.size(), 11);
    QVERIFY(files.contains(QStringLiteral("qvnDemo.mdb")));
    QVERIFY(files.contains(QStringLiteral("qvnDemo-20261111-180000.mdb")));
    QVERIFY(files.contains(QStringLiteral("qvnDemo-20261102-180000.mdb")));
    QVERIFY(!files.contains(QStringLiteral("qvnDemo-20261101-180000.mdb")));
    QCOMPARE(BackupFiles::Inspect(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))).slips, 12);
    QCOMPARE(BackupFiles::Inspect(m_folder->Path(QStringLiteral("backup/qvnDemo-20261102-180000.mdb"))).slips, 2);
}

void TestBackup::backupHasEveryCommittedSlip() {
    // Slips saved a moment ago may still be in the database's log, not yet
    // in its file: the backup has them all the same.
    for (int i = 1; i <= 50; ++i)
        exec(QStringLiteral("insert into app_djb (djh, khxm) values ('%1', '客户')").arg(i, 10, 10, QLatin1Char('0')));
    // A non-empty write-ahead log shows the rows are not yet in the main file, so a plain file
    // copy would miss them.
    QVERIFY(QFileInfo(m_folder->DatabasePath() + QStringLiteral("-wal")).size() > 0);
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 1), QTime(9, 0))).size(), 1);
    const BackupFiles::Inspection copy = BackupFiles::Inspect(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb")));
    QCOMPARE(copy.slips, 50);
    QCOMPARE(copy.lastNumber, QStringLiteral("0000000050"));
}

void TestBackup::bareFolderNameCountsFromTheProgram() {
    const QString elsewhere = m_folder->Path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // The working folder is moved away; the bare name must still count from the program's folder.
    QDir::setCurrent(elsewhere); // as the folder chooser leaves it
    QTest::mouseClick(m_form->RadioButton2, Qt::LeftButton);
    m_form->Edit1->setText(QStringLiteral("daily"));
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    QCOMPARE(Msg::TakeShown().size(), 1);
    QVERIFY(QFile::exists(m_folder->Path(QStringLiteral("daily/qvnDemo.mdb"))));
    QVERIFY(!QFile::exists(m_folder->Path(QStringLiteral("elsewhere/daily"))));
}

void TestBackup::linkAtTheBackupIsReplaced() {
    QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("backup"))));
    m_folder->WriteFile(QStringLiteral("victim"), "somebody else's file");
    // A link at the backup's path to another file: the backup must replace the link, not write
    // through it into the file.
    QVERIFY(
        QFile::link(m_folder->Path(QStringLiteral("victim")), m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))));
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 1), QTime(9, 0))).size(), 1);
    QCOMPARE(m_folder->ReadFile(QStringLiteral("victim")), QByteArray("somebody else's file"));
    QVERIFY(!QFileInfo(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))).isSymLink());
    QVERIFY(BackupFiles::Inspect(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))).usable);
}

void TestBackup::unsoundCopiesAreRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("says");
    // Each row pairs a damage with a fragment the refusal must contain.
    QTest::newRow("8 KB overwritten in the middle") << "overwrite" << QStringLiteral("已损坏");
    QTest::newRow("cut short") << "truncate" << QStringLiteral("不能恢复");
    QTest::newRow("another program's database") << "foreign" << QStringLiteral("不是本系统的数据库");
    QTest::newRow("a table without a column") << "column" << QStringLiteral("缺少");
}

void TestBackup::unsoundCopiesAreRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, says);
    // A backup big enough to have a middle.
    for (int i = 1; i <= 2000; ++i)
        exec(QStringLiteral("insert into app_djb (djh, khxm, khdz) values ('%1', '客户', '%2')")
                 .arg(i, 10, 10, QLatin1Char('0'))
                 .arg(QString(40, QChar(0x8DEF))));
    QCOMPARE(backUp(QDateTime(QDate(2026, 12, 1), QTime(9, 0))).size(), 1);
    const QString copy = m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"));
    if (damage == QLatin1String("overwrite") || damage == QLatin1String("truncate")) {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("overwrite")) {
            QVERIFY(f.seek(f.size() / 2));
            f.write(QByteArray(8192, char(0x5A)));
        } else {
            QVERIFY(f.resize(f.size() / 2));
        }
    } else {
        // The copy is replaced by a new database: "foreign" holds one unrelated table, and
        // "column" holds each required table with only three columns.
        QFile::remove(copy);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery q(db);
        if (damage == QLatin1String("foreign")) {
            QVERIFY(q.exec(QStringLiteral("create table accounts (id integer, balance real)")));
        } else {
            for (const QString &t : Database::RequiredTables())
                QVERIFY(q.exec(QStringLiteral("create table %1 (iid integer, djh text, khxm text)").arg(t)));
        }
        db.close();
        // The handle is dropped so removeDatabase finds the connection unused.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    }
    const QList<Msg::Shown> shown = restore(copy);
    // Refused before the confirmation question is asked.
    QCOMPARE(shown.size(), 1); // refused before the question
    QVERIFY2(shown[0].text.contains(says), qPrintable(shown[0].text));
    // The live database is untouched and still sound.
    QSqlQuery q(m_dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("pragma integrity_check")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    QVERIFY(q.exec(QStringLiteral("select count(*) from app_djb")) && q.next());
    // The live slips are all still there.
    QCOMPARE(q.value(0).toInt(), 2000);
}

void TestBackup::restoreListsBackupsAndSafetyCopies() {
    exec(QStringLiteral("insert into app_djb (djh, khxm) values ('0000000001', '客户')"));
    backUp(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    exec(QStringLiteral("insert into app_djb (djh, khxm) values ('0000000002', '客户')"));
    backUp(QDateTime(QDate(2026, 12, 2), QTime(9, 0)));
    // The restore of the newest backup leaves a safety copy in the backup folder.
    restore(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb"))); // makes a safety copy
    // A safety copy of an earlier version, beside the program.
    QVERIFY(QFile::copy(m_folder->Path(QStringLiteral("backup/qvnDemo.mdb")),
                        m_folder->Path(QStringLiteral("qvnDemo.mdb.before-restore-20261101-120000"))));
    TFormxtbf form(*m_dm);
    QStringList kinds, counts, files;
    // Records the kind, the slip count and the file name of each row, then cancels.
    Modal::Queue([&](QDialog &dialog) {
        auto &list = static_cast<TFormhf &>(dialog);
        for (int row = 0; row < list.List->rowCount(); ++row) {
            kinds << list.List->item(row, 1)->text();
            counts << list.List->item(row, 2)->text();
            files << QFileInfo(list.List->item(row, 4)->text()).fileName();
        }
        QTest::mouseClick(list.CancelButton, Qt::LeftButton);
    });
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    // Four rows: the newest backup, the dated copy of the first backup, the safety copy, and the
    // file beside the program.
    QCOMPARE(files.size(), 4);
    QVERIFY(files.contains(QStringLiteral("qvnDemo.mdb")));
    QVERIFY(files.contains(QStringLiteral("qvnDemo.mdb.before-restore-20261101-120000")));
    QCOMPARE(kinds.count(QStringLiteral("恢复前的安全副本")), 2);
    QCOMPARE(counts[files.indexOf(QStringLiteral("qvnDemo.mdb"))], QStringLiteral("2"));
    QCOMPARE(files.last(), QStringLiteral("qvnDemo.mdb.before-restore-20261101-120000")); // oldest last
    // Cancelling shows no message.
    QVERIFY(Msg::TakeShown().isEmpty());
}

void TestBackup::hostileBackupsBringOnlyRows_data() {
    QTest::addColumn<QStringList>("tampering"); // done to a sound backup of three slips
    QTest::addColumn<QString>("refusal");       // empty: restored
    // The first five rows are restored, bringing only the rows; the last three are refused with
    // the text given.
    QTest::newRow("a trigger deleting older slips") << QStringList{"create trigger evil after insert on app_djb begin "
                                                                   "delete from app_djb where iid < new.iid; end"}
                                                    << "";
    QTest::newRow("a trigger on the customers")
        << QStringList{"create trigger evil2 after update on app_khxxb begin delete from app_djb; end"} << "";
    QTest::newRow("an extra table") << QStringList{"create table evil (x)", "insert into evil values (1)"} << "";
    QTest::newRow("an index of its own") << QStringList{"create index evil_idx on app_djb (lower(khxm))"} << "";
    // If the row key counter came along, the next save could not get a new key; the save in
    // CheckRestoreOutcome shows it can.
    QTest::newRow("a row key counter at its end")
        << QStringList{"update sqlite_sequence set seq = 9223372036854775807 where name = 'app_djb'"} << "";
    QTest::newRow("a view in place of the slips") << QStringList{"alter table app_djb rename to app_djb_kept",
                                                                 "create view app_djb as select * from app_djb_kept"}
                                                  << "app_djb 不是数据表";
    QTest::newRow("a missing column") << QStringList{"alter table app_djb drop column sfzf"} << "缺少 sfzf";
    QTest::newRow("a renamed column") << QStringList{"alter table app_djb rename column khxm to name"} << "缺少 khxm";
}

void TestBackup::hostileBackupsBringOnlyRows() {
    QFETCH(QStringList, tampering);
    QFETCH(QString, refusal);
    // The test's own dialog and data module go, and the fixture's main window, folder and data
    // module take their place.
    m_form.reset();
    m_dm.reset();
    MainWindowFixture f;
    f.form->FormShow();
    const QString backup = f.folder.Path(QStringLiteral("backup/qvnDemo.mdb"));
    QVERIFY(QDir().mkpath(f.folder.Path(QStringLiteral("backup"))));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("handed"));
        // The handed backup starts as a copy of the live first-content database. Three slips and
        // their customer are added, and then the tampering is done.
        QVERIFY(QFile::copy(f.folder.DatabasePath(), backup));
        db.setDatabaseName(backup);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('%1', '老客户', 100)")
                               .arg(i, 10, 10, QLatin1Char('0'))));
        QVERIFY(q.exec(QStringLiteral("insert into app_khxxb (khxm) values ('老客户')")));
        for (const QString &sql : tampering)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("handed"));
    }
    QSqlQuery live(f.dm->democnn.Database());
    // The live slip must vanish on a restore and stay on a refusal.
    QVERIFY(live.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('0000000009', '现在的', 1)")));
    const QByteArray before = f.folder.ReadFile(QStringLiteral("qvnDemo.mdb"));

    // Real modal exec from here on; WhenShown polls for each dialog as it becomes the active modal
    // widget.
    Modal::SetScripted(false);
    WhenShown<TFormxtbf>(this, [](TFormxtbf &form) {
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // On a refusal the backup dialog stays open, so it is rejected to end its exec.
        if (form.isVisible()) // refused: the operator closes it
            form.reject();
    });
    WhenShown<TFormhf>(this, [](TFormhf &list) { QTest::mouseClick(list.RestoreButton, Qt::LeftButton); });
    Msg::QueueAnswer(Msg::Answer::Yes);
    // Opens the backup dialog modally; the queued actions work it from inside its event loop, and
    // the call returns once it is closed.
    f.form->SpeedButton36Click();
    CheckRestoreOutcome(f, Msg::TakeShown(), refusal, [&f] {
        // Nothing of the backup's own making came along.
        QSqlQuery q(f.dm->democnn.Database());
        // Any trigger, any view, the extra table or index, or the renamed slips table would show
        // up here; the failure message names the first one found.
        QVERIFY(q.exec(QStringLiteral("select type, name from sqlite_master where type in ('trigger', 'view') "
                                      "or name in ('evil', 'evil_idx') or name like 'app_djb_kept%'")));
        QVERIFY2(!q.next(), qPrintable(q.value(1).toString()));
    });
}

void TestBackup::restoreThenSaveOverwritesNoRestoredSlip() {
    // An empty shop restores a backup that holds slips 1 to 3, then types
    // and saves a slip: it gets number 4.
    m_form.reset();
    m_dm.reset();
    MainWindowFixture f;
    f.form->FormShow();
    // An empty shop proposes the first number.
    QCOMPARE(f.form->TabSheet1->Text(5), QStringLiteral("0000000001"));
    const QString backupFolder = f.folder.Path(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backupFolder));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        QVERIFY(QFile::copy(f.folder.DatabasePath(), backupFolder + QStringLiteral("/qvnDemo.mdb")));
        db.setDatabaseName(backupFolder + QStringLiteral("/qvnDemo.mdb"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into app_djb (djh, khxm, zje) values ('%1', '老客户', 100)")
                               .arg(i, 10, 10, QLatin1Char('0'))));
        // A biller only the backup has; finding it in ComboBox1 shows the lists were read again
        // from the restored data.
        QVERIFY(q.exec(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values ('赵六', '009', '开票员', '1')")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
    }
    // Through the real dialogs, shown modally.
    Modal::SetScripted(false);
    WhenShown<TFormxtbf>(this, [](TFormxtbf &backup) { QTest::mouseClick(backup.BitBtn2, Qt::LeftButton); });
    WhenShown<TFormhf>(this, [](TFormhf &list) { QTest::mouseClick(list.RestoreButton, Qt::LeftButton); });
    Msg::QueueAnswer(Msg::Answer::Yes);
    f.form->SpeedButton36Click();
    const QList<Msg::Shown> shown = Msg::TakeShown();
    // Two messages: the question, then the completion.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("数据恢复完毕")), qPrintable(shown[1].text));
    TEntryTab &entry = *f.form->TabSheet1;
    QCOMPARE(entry.Text(5), QStringLiteral("0000000004"));
    QVERIFY(entry.ComboBox1->findText(QStringLiteral("赵六")) >= 0); // the restored biller list
    entry.SetText(1, QStringLiteral("新客户"));
    entry.SetText(7, QStringLiteral("冰箱"));
    QTest::mouseClick(entry.BitBtn5, Qt::LeftButton);
    QSqlQuery q(f.dm->democnn.Database());
    QVERIFY(q.exec(QStringLiteral("select djh, khxm from app_djb order by djh")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + q.value(1).toString();
    // Ordered by number: the three restored slips are intact, and the new slip took 4.
    QCOMPARE(rows, QStringList({"0000000001老客户", "0000000002老客户", "0000000003老客户", "0000000004新客户"}));
}

// QTEST_MAIN builds a QApplication, which the widgets under test need, and runs every private slot
// as a test.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
