/*
 * Starts the program. It answers --help and --version before any window, then builds the
 * application and parses the options again. It applies the look and prepares a data folder other
 * than the program's own. It then wires the main window, the data module and the login and
 * password dialogs together before running the event loop. After the loop, the windows go before
 * the data module they point into, and the settings are written last.
 */
#include "app/formdl.h"
#include "app/formmain.h"
#include "app/formmmxg.h"
#include "backup/backupfiles.h"
#include "data/datafolder.h"
#include "data/demodm.h"
#include "shell/app.h"
#include "shell/commandline.h"
#include "shell/guard.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "widgets/look.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace {

// The last line of defence: an error that escaped a handler is shown, and
// never unwinds through Qt's event dispatch.
class KelvaroApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Dispatch runs inside Guarded; if it raises, handled stays false.
    bool notify(QObject *receiver, QEvent *event) override {
        bool handled = false;
        Guarded([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

} // namespace

int main(int argc, char **argv) {
    // Answered without a display.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // Parsed from the raw argv before any QApplication exists, so help and version print and exit
    // with 0 even where there is no display.
    const CommandLine::Options early = CommandLine::Parse(raw);
    if (early.help || early.version) {
        std::fputs((early.help ? CommandLine::HelpText() : CommandLine::VersionText()).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }

    KelvaroApplication app(argc, argv);
    MessageBoxes::Install();
    // Parsed again from the application's own argument list; an error is printed with the help
    // text to stderr, and the program exits with 2.
    const CommandLine::Options options = CommandLine::Parse(QApplication::arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fputs(
            QStringLiteral("kelvaro：%1\n%2").arg(options.error, CommandLine::HelpText()).toLocal8Bit().constData(),
            stderr);
        return 2;
    }
    Look::Apply(app);

    const QString dataDir = App::ChooseDataDir(options.dataDir);
    // Only a data folder apart from the program folder is set and prepared; a problem is shown and
    // the program exits with 1.
    if (dataDir != App::ProgramDir()) {
        App::SetDataDir(dataDir);
        const DataFolder::Prepared prepared = DataFolder::Prepare();
        if (!prepared.problem.isEmpty()) {
            Msg::ShowMessage(QStringLiteral("data error\n%1").arg(prepared.problem));
            return 1;
        }
        if (prepared.created)
            Msg::ShowMessage(DataFolder::FirstStartMessage());
    }

    // A server's database is copied with the backup's own tool before an upgrade.
    BackupFiles::UseForUpgrades();

    auto settings = std::make_unique<TGlobal>(TGlobal::Path());
    QApplication::setApplicationName(App::Title());

    // The main window is built first, and the data module and dialogs are attached before show();
    // the window's first showing runs the login.
    auto formmain = std::make_unique<TFormmain>(*settings);
    auto dm = std::make_unique<TDemoDM>();
    formmain->SetDataModule(dm.get());
    auto formmmxg = std::make_unique<TFormmmxg>();
    formmmxg->SetDataModule(dm.get());
    auto formdl = std::make_unique<TFormdl>(*settings);
    formdl->SetDataModule(dm.get());
    formmain->SetDialogs(formdl.get(), formmmxg.get());

    formmain->show();
    const int rc = app.exec();

    // Reset by hand in this order: left to the unique_ptrs, the data module would go before the
    // main window that holds a pointer to it.
    formmain.reset();
    formdl.reset();
    formmmxg.reset();
    dm.reset();
    Guarded([&] { settings->Write(); });
    return rc;
}
