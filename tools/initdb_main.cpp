// kelvaro-initdb PATH
//     writes the first-content database file to PATH, unless something is
//     already there.
// kelvaro-initdb --server [CONNECTION]
//     creates the schema and the first content on a PostgreSQL database.
// kelvaro-initdb --import FILE [--server CONNECTION]
//     moves a shop's database file onto the server: every slip, customer,
//     product and employee, then checks the counts.
// CONNECTION is a libpq connection text ("host=… dbname=… user=…" or
// "service=…"); without it, the [Database] section of kelvaro.ini in the
// program's data folder names the server (--data DIR chooses the folder,
// as for the program).
#include "data/dbconfig.h"
#include "data/firstcontent.h"
#include "data/import.h"
#include "shell/app.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto usage = [&err] {
        err << "usage: kelvaro-initdb PATH\n"
               "       kelvaro-initdb --server [CONNECTION] [--data DIR]\n"
               "       kelvaro-initdb --import FILE [--server CONNECTION] [--data DIR]\n";
        return 2;
    };
    if (args.size() == 1 && !args[0].startsWith(QLatin1String("--"))) {
        QString error;
        if (!FirstContent::Create(args[0], &error)) {
            err << "kelvaro-initdb: " << error << "\n";
            return 1;
        }
        return 0;
    }
    QString importFile;
    QString connection;
    QString dataDir;
    bool server = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--import") && i + 1 < args.size()) {
            importFile = args[++i];
        } else if (args[i] == QLatin1String("--data") && i + 1 < args.size()) {
            dataDir = args[++i];
        } else if (args[i] == QLatin1String("--server")) {
            server = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                connection = args[++i];
        } else {
            return usage();
        }
    }
    if (!server && importFile.isEmpty())
        return usage();
    if (connection.isEmpty()) {
        const QString settings = App::ChooseDataDir(dataDir) + QStringLiteral("kelvaro.ini");
        const DatabaseConfig config = DatabaseConfig::Read(settings);
        if (!config.Problem().isEmpty()) {
            err << "kelvaro-initdb: " << config.Problem() << "\n";
            return 2;
        }
        if (!config.IsServer()) {
            err << "kelvaro-initdb: no server given, and " << settings << " names none ([Database])\n";
            return 2;
        }
        connection = config.ConnectionText();
    }
    if (importFile.isEmpty()) {
        QString error;
        if (!FirstContent::CreateOnServer(connection, &error)) {
            err << "kelvaro-initdb: " << error << "\n";
            return 1;
        }
        out << "kelvaro-initdb: schema and first content written to the server\n";
        return 0;
    }
    // One progress line on the terminal, rewritten as the rows go.
    const bool terminal = isatty(fileno(stderr));
    const Import::Result result =
        Import::FromFile(importFile, connection, [&err, terminal](const QString &table, qint64 rows) {
            err << (terminal ? "\r" : "") << "kelvaro-initdb: " << table << ": " << rows << " rows copied"
                << (terminal ? "\033[K" : "\n");
            err.flush();
        });
    if (terminal)
        err << "\n";
    if (!result.ok) {
        err << "kelvaro-initdb: " << result.error << "\n";
        return 1;
    }
    out << result.report << "\n";
    return 0;
}
