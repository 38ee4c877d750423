// Moving a shop onto a server:
//   build/bench/bench_import [SLIPS]
// `kelvaro-initdb --import` of a shop file with SLIPS slips (200,000 unless
// given, every slip with six product lines), beside psql's \copy of the same
// slip rows into the same schema. Wall time, the import's check included.
// It starts the tests' private server (scripts/test-postgres) and stops it
// afterwards.
#include "data/firstcontent.h"
#include "data/import.h"
#include "privateservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The folder of the private server's socket. main sets it before any connection string is built.
QString g_socket;

// A libpq keyword string. For "copied" it reads host='<server folder>/run' user='kelvaro'
// dbname='copied'.
QString connection(const QString &db) {
    return QStringLiteral("host='%1' user='kelvaro' dbname='%2'").arg(g_socket, db);
}

bool psql(const QString &db, const QString &command) {
    // -X skips the user's psqlrc, and ON_ERROR_STOP=1 makes a failing statement end psql with a
    // non-zero exit code. That code is what the return value reports.
    QProcess p;
    p.start(QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             QStringLiteral("-d"), connection(db), QStringLiteral("-c"), command});
    // Waits with no time limit, since a large \copy can run for minutes.
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return p.exitCode() == 0;
}

// The shop file, and the slip rows as COPY's text file for psql.
bool makeShop(const QString &file, const QString &rowsFile, int slips, QString *columns) {
    QString error;
    if (!FirstContent::Create(file, &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // A named connection, "shop", kept apart from the default one. It is removed by name at the
    // end.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shop"));
    db.setDatabaseName(file);
    db.open();
    QSqlQuery q(db);
    db.transaction();
    // Only the slip number and the date differ between slips; all the rest, six product lines
    // included, is the same on every row.
    q.prepare(QStringLiteral(
        "insert into app_djb (djh, khxm, pyzjh, lxdh, khdz, bz, spmc1, spmc2, spmc3, spmc4, spmc5, spmc6, dj1, dj2, "
        "dj3, dj4, dj5, dj6, sl1, sl2, sl3, sl4, sl5, sl6, je1, je2, je3, je4, je5, je6, zje, kpy, xsy, ys, fkfs, drq, "
        "xlh1, xlh2, xlh3, xlh4, sfzf) values (?, '张三丰', 'zsf', '13902751234', '广州市天河区体育东路18号', '送货上门', "
        "'海尔冰箱', '格力空调', '长虹电视', '美的洗衣机', '格兰仕微波炉', '九阳豆浆机', 2999, 3599, 3299, 1899, 499, "
        "399, 1, 1, 2, 1, 1, 2, 2999, 3599, 6598, 1899, 499, 798, 16392, '管理员', '张伟', '白', '刷卡', ?, "
        "'SN20261213001', 'SN20261213002', '', '', '')"));
    for (int i = 1; i <= slips; ++i) {
        q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("2026-%1-%2 10:15:00")
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        q.exec();
    }
    db.commit();
    // The column names are taken from the table itself, in its order. The same list drives the
    // select below and the \copy, so the fields of each text line match the columns psql fills.
    const QSqlRecord shape = db.record(QStringLiteral("app_djb"));
    QStringList names;
    for (int i = 0; i < shape.count(); ++i)
        names << shape.fieldName(i);
    *columns = names.join(QLatin1Char(','));
    QFile out(rowsFile);
    out.open(QIODevice::WriteOnly);
    q.exec(QStringLiteral("select %1 from app_djb order by iid").arg(*columns));
    QByteArray piece;
    while (q.next()) {
        for (int c = 0; c < names.size(); ++c) {
            if (c > 0)
                piece += '\t';
            // COPY's text format: fields separated by tabs, NULL written as \N, and a newline
            // ending each row.
            piece += q.value(c).isNull() ? QByteArray("\\N") : q.value(c).toString().toUtf8();
        }
        piece += '\n';
        // Written out whenever the buffer passes 1 MiB (1 << 20 bytes). The last partial piece
        // goes out after the loop.
        if (piece.size() > (1 << 20)) {
            out.write(piece);
            piece.clear();
        }
    }
    out.write(piece);
    // The query and the database handle are let go first: removeDatabase expects no QSqlQuery or
    // QSqlDatabase still using the connection.
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("shop"));
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // SLIPS from the first argument; text that is not a number turns into 0.
    const int slips = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    PrivateService server("test-postgres", "bench_import");
    if (!server.Started())
        return 1;
    g_socket = server.Folder() + QStringLiteral("/run");
    // Stays 1 unless the import and the \copy both succeed.
    int status = 1;
    {
        const QString file = server.Scratch(QStringLiteral("shop.mdb"));
        const QString rows = server.Scratch(QStringLiteral("slips.txt"));
        QString columns;
        // The chain stops at the first step that fails. The two databases come from the same
        // template; the schema is created only in "copied", where \copy needs the tables ready.
        if (makeShop(file, rows, slips, &columns) &&
            psql(QStringLiteral("kelvaro_template"),
                 QStringLiteral("CREATE DATABASE imported TEMPLATE kelvaro_template")) &&
            psql(QStringLiteral("kelvaro_template"),
                 QStringLiteral("CREATE DATABASE copied TEMPLATE kelvaro_template")) &&
            psql(QStringLiteral("copied"), FirstContent::SchemaStatements(true).join(QStringLiteral(";\n")))) {
            QElapsedTimer clock;
            clock.start();
            const Import::Result result = Import::FromFile(file, connection(QStringLiteral("imported")));
            // Nanoseconds to seconds; the import's own check falls inside this time.
            const double importSeconds = clock.nsecsElapsed() / 1e9;
            clock.restart();
            const bool copied =
                psql(QStringLiteral("copied"), QStringLiteral("\\copy app_djb (%1) from '%2'").arg(columns, rows));
            const double copySeconds = clock.nsecsElapsed() / 1e9;
            // Only result.error is printed, so a failed \copy shows its message through psql's
            // stderr above.
            if (!result.ok || !copied) {
                fprintf(stderr, "bench_import: %s\n", qPrintable(result.error));
            } else {
                // For example, an import of 12 s beside a \copy of 3 s prints a ratio of 4.00.
                printf("%d slips: import %.2f s (all tables, checked), psql \\copy of the slips %.2f s, ratio %.2f\n",
                       slips, importSeconds, copySeconds, importSeconds / copySeconds);
                status = 0;
            }
        }
    }
    return status;
}
