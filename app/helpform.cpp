/*
 * Builds the support dialog: a version line, a grid of the program's file locations as selectable
 * text, and buttons for the manual and for closing. The paths are asked of the database, settings,
 * template and backup modules when the dialog is built, so it shows where the files lie at that
 * moment. The manual is a local HTML file opened through the desktop; a missing file raises, and a
 * failed launch only tells where the file is.
 */
#include "app/helpform.h"

#include "backup/backupform.h"
#include "data/database.h"
#include "printing/report/template.h"
#include "shell/app.h"
#include "shell/desktop.h"
#include "shell/errors.h"
#include "shell/fonts.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

TFormHelp::TFormHelp(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("在线帮助"));
    setFont(Fonts::Song(12));
    auto *title = new QLabel(QStringLiteral("Kelvaro 销售单据管理  版本 %1").arg(App::Version()));
    title->setFont(Fonts::Song(18, true));
    auto *maker = new QLabel(QStringLiteral("Velmor软件  ·  为小商店开单、打印、查询而做"));
    auto *files = new QGridLayout;
    // A path is shown whole on one line while the screen has room for it; a
    // deeper one breaks after a separator instead of running off the dialog.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // A path may ask for at most four fifths of the screen's usable width, or 1000 pixels without
    // a screen; a screen 1920 pixels wide gives 1536.
    const int room = screen ? screen->availableGeometry().width() * 4 / 5 : 1000;
    const auto row = [files, room](int r, const QString &what, const QString &where) {
        auto *name = new QLabel(what);
        files->addWidget(name, r, 0, Qt::AlignTop);
        auto *path = new QLabel(QDir::toNativeSeparators(where));
        path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        path->setWordWrap(true);
        // The text's own width plus two pixels of slack.
        const int whole = path->fontMetrics().horizontalAdvance(path->text()) + 2;
        // The label asks for its whole width when that fits; otherwise it asks for room less the
        // caption's width, and word wrap breaks the rest. With room 1536, a 1700-pixel path and a
        // 100-pixel caption ask for 1436.
        path->setMinimumWidth(std::min(whole, room - name->sizeHint().width()));
        files->addWidget(path, r, 1);
    };
    row(0, QStringLiteral("数据库："), Database::FilePath());
    row(1, QStringLiteral("设置文件："), TGlobal::Path());
    row(2, QStringLiteral("单据模板："), Report::TemplatePath());
    row(3, QStringLiteral("默认备份文件夹："), TFormxtbf::DefaultFolder());
    ManualButton = new QPushButton(QStringLiteral("打开使用说明书"));
    ManualButton->setObjectName(QStringLiteral("ManualButton"));
    CloseButton = new QPushButton(QStringLiteral("关闭"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(ManualButton, &QPushButton::clicked, this, [this] { Guarded([this] { OpenManual(); }); });
    // 关闭 closes the dialog directly; only the manual button needs the guard.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ManualButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(maker);
    layout->addSpacing(10);
    layout->addLayout(files);
    layout->addSpacing(10);
    layout->addLayout(buttons);
}

QString TFormHelp::ManualPath() {
    return App::SharedDir() + QStringLiteral("manual/index.html");
}

void TFormHelp::OpenManual() {
    // A missing file raises, so the guarded click shows the message with the path.
    if (!QFileInfo::exists(ManualPath()))
        throw Exception(QStringLiteral("使用说明书没有找到：%1").arg(QDir::toNativeSeparators(ManualPath())));
    // Found but not opened: a message rather than an error, giving the path so the file can be
    // opened by hand.
    if (!Desktop::Open(ManualPath()))
        Msg::ShowMessage(QStringLiteral("无法打开使用说明书：没有找到能打开网页的浏览器。\n说明书在：%1")
                             .arg(QDir::toNativeSeparators(ManualPath())));
}
