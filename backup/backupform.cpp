/*
 * The backup and restore dialog, the list a restore is chosen from, and a folder chooser.
 * TFormxtbf reads the database setup once and sends each action either to a database file or to a
 * PostgreSQL server. A file restore runs inspect, safety copy, rebuilt staging file, swap while
 * the connection is closed, then a second inspection, with the safety copy put back if that fails.
 * A server restore stages the archive's rows, makes a safety archive and restores in one server
 * transaction. Both end in FinishRestore. Tqdljfm browses volumes and folders and writes the
 * folder it confirms into the dialog's path field.
 */
#include "backup/backupform.h"

#include "data/database.h"
#include "data/dbconfig.h"
#include "data/demodm.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/privatefiles.h"
#include "widgets/controls.h"
#include "widgets/filedialogs.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

// Title shared by every message box this dialog raises through notice.
const QString kNotice = QStringLiteral("提示");

// An Ok-only box under the shared title; with no icon unless one is passed.
void notice(const QString &text, Msg::Icon icon = Msg::Icon::None) {
    Msg::Box(kNotice, text, icon, Msg::Buttons::Ok);
}

// When both paths exist they are compared by canonical path, so a link or a ".." spelling of the
// same file matches. When one does not exist yet, as a backup target often does not, the paths are
// only cleaned and made absolute, without resolving links. For example, "/d/./backup" and
// "/d/backup" match either way.
bool sameFile(const QString &a, const QString &b) {
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

// While an Offline is in scope, the program's connection is closed. The constructor remembers
// which of the four queries were open, disconnects and pauses 80 ms. The destructor pauses,
// reconnects, prepares the dialect on the new connection and reopens only the remembered queries.
// It brackets the file swap of a restore.
class TFormxtbf::Offline {
public:
    explicit Offline(TDemoDM &dm) : m_dm(dm) {
        for (TQuery *q : {&dm.qdjcx, &dm.qkh, &dm.qsp, &dm.qzg})
            if (q->Active())
                m_lists.append(q);
        dm.democnn.SetConnected(false);
        QThread::msleep(80);
    }
    ~Offline() {
        QThread::msleep(80);
        // Opening again must not throw out of a destructor; a failure shows.
        Guarded([this] {
            m_dm.democnn.SetConnected(true);
            m_dm.democnn.Dialect().Prepare(m_dm.democnn.Database());
            for (TQuery *q : std::as_const(m_lists))
                q->Open();
        });
    }

private:
    TDemoDM &m_dm;
    // Only the queries that were open when the connection went down, so no list is opened that was
    // closed before.
    QList<TQuery *> m_lists;
};

// m_server is read here once, and every later choice between file and server goes by it. FormShow
// at the end sets the default state before the first show.
TFormxtbf::TFormxtbf(TDemoDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm) {
    setObjectName(QStringLiteral("Formxtbf"));
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    setFont(Fonts::Song(12));
    setFixedSize(467, 250);

    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setGeometry(16, 16, 56, 56);
    auto *icon = new QLabel(bevel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(40, 40));
    icon->setGeometry(8, 8, 40, 40);

    RadioButton1 = new QRadioButton(QStringLiteral("备份到系统默认路径"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->move(90, 40);
    RadioButton2 = new QRadioButton(QStringLiteral("备份到指定路径"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->move(90, 80);
    Label1 = new QLabel(QStringLiteral("路径:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(90, 126);
    Edit1 = new TEdit(QStringLiteral("Edit1"), this);
    Edit1->setGeometry(130, 122, 200, 24);
    Edit1->OnKeyPress = [this](QChar &key) { Edit1KeyPress(key); };
    BitBtn4 = new QPushButton(QStringLiteral("..."), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setGeometry(334, 122, 28, 24);

    // Not auto-default, so pressing Enter in the dialog does not set off Backup, Restore or Close.
    const auto button = [this](const char *name, const QString &caption, int y) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(378, y, 75, 27);
        b->setAutoDefault(false);
        return b;
    };
    BitBtn1 = button("BitBtn1", QStringLiteral("备份"), 30);
    BitBtn2 = button("BitBtn2", QStringLiteral("恢复"), 70);
    BitBtn3 = button("BitBtn3", QStringLiteral("关闭"), 110);
    m_server = DatabaseConfig::OfProgram();
    Source =
        new QLabel(m_server.IsServer()
                       ? QStringLiteral("备份的是服务器：%1").arg(m_server.Description())
                       : QStringLiteral("备份的是数据库文件：%1").arg(QDir::toNativeSeparators(Database::FilePath())),
                   this);
    Source->setObjectName(QStringLiteral("Source"));
    Source->setGeometry(90, 160, 360, 20);
    auto *hint = new QLabel(QStringLiteral("恢复时，当前数据会先另存为一份安全副本。"), this);
    hint->setGeometry(90, 184, 360, 20);

    // Each handler runs inside Guarded, the same wrapper Offline's destructor uses so that a
    // failure is shown instead of escaping.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn3Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn4Click(); }); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { Guarded([this] { RadioButton1Click(); }); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { Guarded([this] { RadioButton2Click(); }); });
    // Tab moves through the buttons first, then the two choices, the path field and its browse
    // button.
    const QList<QWidget *> order{BitBtn1, BitBtn2, BitBtn3, RadioButton1, RadioButton2, Edit1, BitBtn4};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    FormShow();
}

// The name is appended straight to App::DataDir(), so it names a folder inside it only when that
// path ends with a separator.
QString TFormxtbf::DefaultFolder() {
    return App::DataDir() + QStringLiteral("backup");
}

// Called on every show, so a path typed in an earlier visit does not carry over.
void TFormxtbf::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormxtbf::FormShow() {
    Edit1->setText(DefaultFolder());
    RadioButton1->setChecked(true);
    Edit1->setEnabled(false);
    BitBtn4->setEnabled(false);
}

void TFormxtbf::RadioButton1Click() {
    Edit1->setText(DefaultFolder());
    Edit1->setEnabled(false);
    BitBtn4->setEnabled(false);
}

// The field keeps its text, the default folder until the operator changes it.
void TFormxtbf::RadioButton2Click() {
    Edit1->setEnabled(true);
    BitBtn4->setEnabled(true);
    Edit1->setFocus();
}

// Lets through only ASCII letters, digits and backspace (8). Any other key is cleared to a null
// character and beeps. So a typed "/" or "." is refused, and a path with separators comes into the
// field only from the folder chooser.
void TFormxtbf::Edit1KeyPress(QChar &key) {
    const ushort c = key.unicode();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || (c >= '0' && c <= '9') || c == 8)
        return;
    key = QChar();
    QApplication::beep();
}

// The chooser writes the confirmed folder straight into Edit1, its target.
void TFormxtbf::BitBtn4Click() {
    Tqdljfm chooser(Edit1, this);
    Modal::Exec(chooser);
}

// A bare name such as "bak" becomes App::DataDir() joined with "bak". The working folder is not
// used because Tqdljfm::SetFolder moves it to every folder it shows.
QString TFormxtbf::ChosenFolder() const {
    const QString typed = Edit1->text();
    // Not wherever the folder chooser last left the working folder.
    return QDir::isAbsolutePath(typed) ? typed : QDir(App::DataDir()).filePath(typed);
}

// mkdir makes one level only, so a folder whose parent is missing ends in the "path does not
// exist" notice.
void TFormxtbf::BitBtn1Click() {
    const QString folder = ChosenFolder();
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder);
    if (!QFileInfo(folder).isDir()) {
        notice(QStringLiteral("路径不存在，不能备份！"));
        Abort();
    }
    const QString database = Database::FilePath();
    const QString target = QDir(folder).filePath(Database::FileName());
    // Whatever spelling of the program's folder is given, the database itself is never the target.
    if (sameFile(QDir(folder).absolutePath(), QDir(App::DataDir()).absolutePath()) || sameFile(target, database)) {
        notice(QStringLiteral("备份路径不对，不能备份！"));
        Abort();
    }
    // Copied through the open connection: every committed slip is in it,
    // and the program goes on working meanwhile.
    QString written;
    try {
        written = m_server.IsServer() ? BackupFiles::Server::BackUpInto(m_server.ConnectionText(), folder, Clock::Now())
                                      : BackupFiles::BackUpInto(m_dm.democnn.Database(), folder, Clock::Now());
    } catch (const Exception &e) {
        notice(QStringLiteral("数据备份出错，请确定退出了所有应用程序！\n%1").arg(e.Message()), Msg::Icon::Information);
        Abort();
    }
    notice(QStringLiteral("数据备份完毕\n备份文件：%1").arg(QDir::toNativeSeparators(written)), Msg::Icon::Information);
    accept();
}

// Server setups take RestoreServer. A file restore replaces the database only after the chosen
// backup has passed a thorough inspection and a safety copy of the current data exists.
void TFormxtbf::BitBtn2Click() {
    if (m_server.IsServer()) {
        RestoreServer();
        return;
    }
    const QString database = Database::FilePath();
    // Searched in this order: the folder in the field, the default backup folder, and the data
    // folder itself.
    TFormhf chooser(BackupFiles::List({ChosenFolder(), DefaultFolder(), App::DataDir()}), this);
    if (Modal::Exec(chooser) != QDialog::Accepted || chooser.Chosen().isEmpty())
        return;
    const QString chosen = chooser.Chosen();
    if (sameFile(chosen, database)) {
        notice(QStringLiteral("所选文件就是当前使用的数据库，不需要恢复。"), Msg::Icon::Warning);
        Abort();
    }
    // Checked whole before it replaces anything.
    const BackupFiles::Inspection check = BackupFiles::Inspect(chosen, true);
    if (!check.usable) {
        notice(check.damaged ? QStringLiteral("所选备份已损坏，不能恢复！\n%1").arg(check.problem)
                             : QStringLiteral("所选文件不是本系统的数据库，不能恢复！\n%1").arg(check.problem),
               Msg::Icon::Warning);
        Abort();
    }
    // The slip count shown comes from the inspection just made, so the operator confirms against
    // what the file really holds.
    if (!Msg::Ask(QStringLiteral("恢复将用备份“%1”（%2 张单据）替换当前的全部数据，当前数据会先另存为安全副本，"
                                 "单据录入页上没有保存的内容会被清空。确定要恢复吗？")
                      .arg(QDir::toNativeSeparators(chosen))
                      .arg(check.slips)))
        return;

    // The data as it is now, kept where the restore lists it.
    QDir().mkpath(DefaultFolder());
    // The safety copy always goes into the default folder, whatever folder the field names,
    // because every restore lists that folder. It is copied through the open connection, so
    // committed slips still in the log are included.
    const QString safety = QDir(DefaultFolder()).filePath(BackupFiles::SafetyName(Clock::Now()));
    try {
        BackupFiles::CopyOpenDatabase(m_dm.democnn.Database(), safety);
    } catch (const Exception &e) {
        notice(QStringLiteral("数据恢复出错：无法保存当前数据的安全副本，没有做任何改动。\n%1").arg(e.Message()),
               Msg::Icon::Warning);
        Abort();
    }
    // The backup's rows in a database of the program's own making, beside
    // the database, checked before the swap.
    const QString staged = database + QStringLiteral(".restoring");
    QFile::remove(staged);
    try {
        BackupFiles::RebuildFrom(chosen, staged);
    } catch (const Exception &e) {
        notice(QStringLiteral("数据恢复出错，当前数据没有改动。\n%1").arg(e.Message()), Msg::Icon::Warning);
        Abort();
    }
    // Empty means the swap went through; each failing step below sets its own message.
    QString failure;
    {
        // The connection is closed for the swap and reopens when this block ends, before the
        // staged file is cleaned up and the result is inspected.
        const Offline offline(m_dm);
        // The database's log is written back and gone once the last
        // connection closes; one still there belongs to another program.
        if (QFileInfo::exists(database + QStringLiteral("-wal"))) {
            failure = QStringLiteral("数据恢复出错：数据库正被其他程序使用，当前数据没有改动。");
        } else if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(database).constData()) != 0) {
            failure = QStringLiteral("数据恢复出错，当前数据没有改动。");
        } else {
            // SQLite's shared-memory index of the replaced file would not match the new one, so it
            // is dropped while no connection holds it.
            QFile::remove(database + QStringLiteral("-shm"));
            // Written by the staff as the one it replaced.
            PrivateFiles::RestrictDatabase(database);
        }
    }
    // After a successful rename the staged name no longer exists, so this only clears a file left
    // by a failed swap.
    QFile::remove(staged);
    // Inspected after the connection is back. If the swapped-in file is not usable, the safety
    // copy is copied back while the connection is closed again, and the restore reports failure.
    if (failure.isEmpty() && !BackupFiles::Inspect(database, true).usable) {
        // Not sound after all: the data as it was goes back.
        const Offline offline(m_dm);
        try {
            BackupFiles::CopyDatabaseFile(safety, database);
            PrivateFiles::RestrictDatabase(database);
        } catch (const Exception &) {
        }
        failure = QStringLiteral("数据恢复出错，已放回原来的数据。");
    }
    // Reached on success and on failure alike.
    FinishRestore(failure, safety);
}

// EToolMissing is caught before Exception, which it derives from. In the other order a missing
// pg_restore would be reported as a file that is not the program's.
void TFormxtbf::RestoreServer() {
    TFormhf chooser(BackupFiles::Server::List({ChosenFolder(), DefaultFolder()}), this);
    if (Modal::Exec(chooser) != QDialog::Accepted || chooser.Chosen().isEmpty())
        return;
    const QString chosen = chooser.Chosen();
    // The archive's rows read out and checked before anything changes.
    std::unique_ptr<BackupFiles::Server::Staged> staged;
    try {
        staged = std::make_unique<BackupFiles::Server::Staged>(chosen);
    } catch (const BackupFiles::Server::EToolMissing &e) {
        notice(QStringLiteral("数据恢复出错：%1，没有做任何改动。").arg(e.Message()), Msg::Icon::Warning);
        Abort();
    } catch (const Exception &e) {
        notice(QStringLiteral("所选文件不是本系统的数据库，不能恢复！\n%1").arg(e.Message()), Msg::Icon::Warning);
        Abort();
    }
    // The slip count is the one the staged rows hold.
    if (!Msg::Ask(
            QStringLiteral("恢复将用备份“%1”（%2 张单据）替换服务器（%3）上的全部数据，当前数据会先另存为安全副本，"
                           "单据录入页上没有保存的内容会被清空；其他收银机请先退出。确定要恢复吗？")
                .arg(QDir::toNativeSeparators(chosen))
                .arg(staged->Slips())
                .arg(m_server.Description())))
        return;
    QDir().mkpath(DefaultFolder());
    // The safety archive is made before the server is touched; if it fails, the restore stops with
    // nothing changed.
    const QString safety = QDir(DefaultFolder()).filePath(BackupFiles::Server::SafetyName(Clock::Now()));
    try {
        BackupFiles::Server::SafetyCopy(m_server.ConnectionText(), safety);
    } catch (const Exception &e) {
        notice(QStringLiteral("数据恢复出错：无法保存当前数据的安全副本，没有做任何改动。\n%1").arg(e.Message()),
               Msg::Icon::Warning);
        Abort();
    }
    // The restore is one transaction on the server: all of it, or the data as it was.
    QString failure;
    // A failure is kept, not raised, so FinishRestore still refreshes the screens after a
    // rolled-back transaction.
    try {
        staged->RestoreInto(m_server.ConnectionText());
    } catch (const Exception &e) {
        failure = QStringLiteral("数据恢复出错，当前数据没有改动。\n%1").arg(e.Message());
    }
    FinishRestore(failure, safety);
}

// Whatever became of it, the screens show what the database now holds.
void TFormxtbf::FinishRestore(const QString &failure, const QString &safety) {
    if (AfterRestore)
        AfterRestore();
    if (!failure.isEmpty()) {
        notice(failure, Msg::Icon::Warning);
        Abort();
    }
    notice(QStringLiteral("数据恢复完毕。原来的数据已另存为：%1").arg(QDir::toNativeSeparators(safety)),
           Msg::Icon::Information);
    accept();
}

void TFormxtbf::BitBtn3Click() {
    reject();
}

// ---- the list of backups ----

TFormhf::TFormhf(QList<BackupFiles::Copy> copies, QWidget *parent) : QDialog(parent), m_copies(std::move(copies)) {
    // One row per copy, in the order the list was given, newest first. The path of the row taken
    // becomes Chosen().
    setObjectName(QStringLiteral("Formhf"));
    setWindowTitle(QStringLiteral("选择要恢复的备份"));
    setFont(Fonts::Song(12));
    resize(720, 360);
    List = new QTableWidget(static_cast<int>(m_copies.size()), 5, this);
    List->setObjectName(QStringLiteral("List"));
    List->setHorizontalHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("种类"), QStringLiteral("单据数"),
                                     QStringLiteral("最后单号"), QStringLiteral("文件")});
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->verticalHeader()->setVisible(false);
    List->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < m_copies.size(); ++r) {
        const BackupFiles::Copy &c = m_copies[r];
        // Slip cell: an unusable copy shows "（打不开）", and a negative count shows a dash. A server
        // archive's count is listed as -1, so the dash is shown for it.
        const QStringList cells{c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                c.safety ? QStringLiteral("恢复前的安全副本") : QStringLiteral("备份"),
                                !c.info.usable     ? QStringLiteral("（打不开）")
                                : c.info.slips < 0 ? QStringLiteral("—")
                                                   : QString::number(c.info.slips),
                                c.info.lastNumber, QDir::toNativeSeparators(c.path)};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells[col]);
            // Unusable copies are greyed but stay selectable; the restore inspects a chosen file
            // again and refuses it there.
            if (!c.info.usable)
                item->setForeground(Qt::gray);
            List->setItem(r, col, item);
        }
    }
    List->resizeColumnsToContents();
    // The newest copy is preselected, so Restore alone takes it.
    if (!m_copies.isEmpty())
        List->selectRow(0);
    auto *hint =
        new QLabel(m_copies.isEmpty() ? QStringLiteral("备份文件夹里还没有备份。可以用“其他文件…”选择一个备份文件。")
                                      : QStringLiteral("选中要恢复的备份，按“恢复”（或双击）。"),
                   this);
    RestoreButton = new QPushButton(QStringLiteral("恢复"), this);
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    RestoreButton->setDefault(true);
    // With no copies listed, only "其他文件…" can pick a file.
    RestoreButton->setEnabled(!m_copies.isEmpty());
    OtherButton = new QPushButton(QStringLiteral("其他文件…"), this);
    OtherButton->setObjectName(QStringLiteral("OtherButton"));
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(RestoreButton, &QPushButton::clicked, this, [this] { Choose(List->currentRow()); });
    connect(List, &QTableWidget::cellDoubleClicked, this, [this](int row) { Choose(row); });
    connect(OtherButton, &QPushButton::clicked, this, [this] { Guarded([this] { OtherFile(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(hint, 1);
    buttons->addWidget(RestoreButton);
    buttons->addWidget(OtherButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);
}

// currentRow() is -1 when nothing is selected; such a row, or one past the list, chooses nothing.
void TFormhf::Choose(int row) {
    if (row < 0 || row >= m_copies.size())
        return;
    m_chosen = m_copies[row].path;
    accept();
}

// The filter also offers the older ".before-restore-" names. The file is not checked here: the
// callers inspect or stage whatever is picked.
void TFormhf::OtherFile() {
    const QString file = FileDialogs::GetOpenFileName(
        this, QStringLiteral("选择要恢复的备份"), QStringLiteral("数据库备份 (*.mdb *.before-restore-*);;所有文件 (*)"),
        TFormxtbf::DefaultFolder());
    if (file.isEmpty())
        return;
    m_chosen = file;
    accept();
}

// ---- the folder chooser ----

QStringList Tqdljfm::Drives() {
    // Root first, then the volume holding the home folder if different, then mounted volumes under
    // /media, /run/media or /mnt. For example: "/", "/home", "/media/usb".
    QStringList drives{QStringLiteral("/")};
    const QString home = QStorageInfo(QDir::homePath()).rootPath();
    if (!drives.contains(home))
        drives << home;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        const bool removable = root.startsWith(QLatin1String("/media/")) ||
                               root.startsWith(QLatin1String("/run/media/")) || root.startsWith(QLatin1String("/mnt/"));
        if (removable && !drives.contains(root))
            drives << root;
    }
    return drives;
}

// Two file-system models: folders only for the tree on the left, ".mdb" files of the shown folder
// on the right. m_changing keeps setting the volume from code from running the checks of
// DriveComboBox1Change.
Tqdljfm::Tqdljfm(TEdit *target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_target(target) {
    setObjectName(QStringLiteral("qdljfm"));
    setWindowTitle(QStringLiteral("确定路径"));
    setFont(Fonts::Song(12));
    setFixedSize(338, 215);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(8, 8, 160, 22);
    DriveComboBox1->addItems(Drives());
    m_dirs = new QFileSystemModel(this);
    m_dirs->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(8, 36, 160, 170);
    DirectoryListBox1->setModel(m_dirs);
    DirectoryListBox1->setHeaderHidden(true);
    // Leaves only the name column; the model's other three are size, type and date.
    for (int c = 1; c < 4; ++c)
        DirectoryListBox1->hideColumn(c);
    // Deep folders stay readable in the narrow list: small steps in, and the
    // names scroll sideways instead of being cut.
    DirectoryListBox1->setIndentation(10);
    DirectoryListBox1->header()->setStretchLastSection(false);
    DirectoryListBox1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    DirectoryListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The filters only note that the operator has moved in the tree (see eventFilter). Mouse and
    // wheel arrive at the viewport, keys at the view.
    DirectoryListBox1->installEventFilter(this);
    DirectoryListBox1->viewport()->installEventFilter(this);
    // The folder list fills as the folders are read: the chosen one is
    // brought into view once its part of the tree is there.
    connect(m_dirs, &QFileSystemModel::directoryLoaded, this, [this] { ShowCurrentFolderSoon(); });
    connect(m_dirs, &QFileSystemModel::rowsInserted, this, [this] { ShowCurrentFolderSoon(); });
    connect(m_dirs, &QFileSystemModel::layoutChanged, this, [this] { ShowCurrentFolderSoon(); });
    m_files = new QFileSystemModel(this);
    // Files only: the folders are the list on the left.
    m_files->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_files->setNameFilters({QStringLiteral("*.mdb")});
    // Files not matching "*.mdb" are hidden, not shown disabled.
    m_files->setNameFilterDisables(false);
    FileListBox1 = new QListView(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(176, 8, 154, 140);
    FileListBox1->setModel(m_files);
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The model reads folders beside the dialog, and the folder's own entry
    // can be dropped and made anew as it does (a folder is no file to the
    // filter): the list is put back on the folder whenever it lost it, so
    // it never shows the top of the disk instead.
    const auto keepFolder = [this] {
        if (m_filesOf.isEmpty())
            return;
        const QModelIndex root = m_files->index(m_filesOf);
        if (root.isValid() && FileListBox1->rootIndex() != root)
            FileListBox1->setRootIndex(root);
    };
    connect(m_files, &QFileSystemModel::directoryLoaded, this, keepFolder);
    connect(m_files, &QFileSystemModel::layoutChanged, this, keepFolder);
    connect(m_files, &QFileSystemModel::rowsRemoved, this, keepFolder);
    connect(m_files, &QFileSystemModel::rowsInserted, this, keepFolder);
    BitBtn1 = new QPushButton(QStringLiteral("新建文件夹"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(176, 154, 154, 24);
    BitBtn2 = new QPushButton(QStringLiteral("确定&Y"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(176, 182, 154, 24);
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);

    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_changing)
            Guarded([this] { DriveComboBox1Change(); });
    });
    // Moving to another folder in the tree shows that folder's files, whether the move came from
    // the operator or from code.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { ShowFilesOf(m_dirs->filePath(index)); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });

    // The folder in the field, a bare name counted from the program's folder
    // as the backup counts it; one still to be made shows where it will be.
    const QString typed = target->text();
    // Resolved like ChosenFolder, then walked up to the nearest folder that exists. For example,
    // "/d/backup/new" not yet made starts at "/d/backup". The walk stops at the root.
    QString start = typed.isEmpty()               ? App::DataDir()
                    : QDir::isAbsolutePath(typed) ? typed
                                                  : QDir(App::DataDir()).filePath(typed);
    start = QDir::cleanPath(start);
    while (!QFileInfo(start).isDir() && start != QDir::rootPath())
        start = QFileInfo(start).absolutePath();
    const QString home = QStorageInfo(QDir::homePath()).rootPath();
    m_changing = true;
    DriveComboBox1->setCurrentText(QStorageInfo(start).rootPath());
    if (DriveComboBox1->currentIndex() < 0)
        DriveComboBox1->setCurrentText(home);
    m_changing = false;
    ShowDrive(DriveComboBox1->currentText());
    SetFolder(start);
}

// Roots the tree at the volume and makes the volume's root the current folder.
void Tqdljfm::ShowDrive(const QString &root) {
    DirectoryListBox1->setRootIndex(m_dirs->setRootPath(root));
    SetFolder(root);
}

// Before the model has read the folder its index is invalid. The files are still shown, and the
// signals tied to ShowCurrentFolderSoon select it once it is read. It also moves the process's
// working folder, which is why ChosenFolder resolves bare names itself.
void Tqdljfm::SetFolder(const QString &folder) {
    const QModelIndex index = m_dirs->index(folder);
    if (index.isValid()) {
        DirectoryListBox1->setCurrentIndex(index);
        ShowCurrentFolder();
        ShowCurrentFolderSoon();
    }
    ShowFilesOf(folder);
    QDir::setCurrent(folder);
}

// Remembered so keepFolder can root the file list on it again after the model rebuilds it.
void Tqdljfm::ShowFilesOf(const QString &folder) {
    m_filesOf = folder;
    FileListBox1->setRootIndex(m_files->setRootPath(folder));
}

void Tqdljfm::ShowCurrentFolderSoon() {
    // Once the list has laid out what was just read (its column widens to
    // the names, folders arrive above it), not before: a place worked out
    // earlier would be stale. Not any more once the operator moves about.
    if (m_operatorMoved)
        return;
    // Deferred to the event loop so the view has laid out the rows just read. Several signals in a
    // row each queue one such call.
    QTimer::singleShot(0, this, [this] {
        if (!m_operatorMoved)
            ShowCurrentFolder();
    });
}

// The first press or wheel in the tree area, or key in the tree, stops the automatic re-centring
// for the rest of the dialog's life. The event itself still goes on.
bool Tqdljfm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == DirectoryListBox1->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
        m_operatorMoved = true;
    if (watched == DirectoryListBox1 && event->type() == QEvent::KeyPress)
        m_operatorMoved = true;
    return QDialog::eventFilter(watched, event);
}

// Selects and centres the current folder. visualRect is relative to the viewport, so adding its
// left edge to the scroll value brings the name's start 4 pixels from the edge. For example, value
// 0 and left 120 give 116, clamped to the bar's range.
void Tqdljfm::ShowCurrentFolder() {
    const QModelIndex current = DirectoryListBox1->currentIndex();
    if (!current.isValid())
        return;
    DirectoryListBox1->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    DirectoryListBox1->scrollTo(current, QAbstractItemView::PositionAtCenter);
    // Sideways, the folder's name starts at the left edge, not its end.
    QScrollBar *across = DirectoryListBox1->horizontalScrollBar();
    across->setValue(
        std::clamp(across->value() + DirectoryListBox1->visualRect(current).left() - 4, 0, across->maximum()));
}

void Tqdljfm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    ShowCurrentFolderSoon();
}

// With nothing current in the tree, the volume in the combo box stands for the folder.
QString Tqdljfm::CurrentFolder() const {
    const QModelIndex index = DirectoryListBox1->currentIndex();
    return index.isValid() ? m_dirs->filePath(index) : DriveComboBox1->currentText();
}

// After the message, it goes back to the home folder's volume without running the volume checks
// again.
void Tqdljfm::BackHome(const QString &message) {
    Msg::Box(QStringLiteral("Velmor软件提示"), message, Msg::Icon::Error, Msg::Buttons::Ok);
    m_changing = true;
    DriveComboBox1->setCurrentText(QStorageInfo(QDir::homePath()).rootPath());
    m_changing = false;
    ShowDrive(DriveComboBox1->currentText());
}

// Refuses a volume that is not there or not ready, then a read-only one. A volume under /media,
// /run/media or /mnt is probed for writing by making and removing a "data" folder. An existing
// "data" folder skips the probe.
void Tqdljfm::DriveComboBox1Change() {
    const QString root = DriveComboBox1->currentText();
    const QStorageInfo volume(root);
    if (!volume.isValid() || !volume.isReady()) {
        BackHome(QStringLiteral("驱动器内没有磁盘!"));
        return;
    }
    if (volume.isReadOnly()) {
        BackHome(QStringLiteral("光盘是只读的存储器，不能保存!"));
        return;
    }
    const bool removable = root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")) ||
                           root.startsWith(QLatin1String("/mnt/"));
    if (removable) {
        QDir dir(root);
        const bool existed = dir.exists(QStringLiteral("data"));
        if (!existed && !(dir.mkdir(QStringLiteral("data")) && dir.rmdir(QStringLiteral("data")))) {
            BackHome(QStringLiteral("软盘不可写，请检查软盘是否写保护!"));
            return;
        }
    }
    ShowDrive(root);
}

// The folder is made in the current folder. The tree's model is left to show it, with no selection
// change.
void Tqdljfm::BitBtn1Click() {
    QInputDialog input(this);
    input.setWindowTitle(QStringLiteral("新建文件夹"));
    input.setLabelText(QStringLiteral("新文件夹名称："));
    input.setTextValue(QString());
    if (Modal::Exec(input) != QDialog::Accepted)
        return;
    const QString name = input.textValue();
    if (name.isEmpty())
        return;
    // A name that cannot be made is passed over without a word.
    QDir(CurrentFolder()).mkdir(name);
}

// A trailing slash is dropped except on the root: "/media/usb/" becomes "/media/usb", "/" stays.
// The text goes into the field directly, past its key filter.
void Tqdljfm::BitBtn2Click() {
    QString folder = CurrentFolder();
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    m_target->setText(folder);
    accept();
}
