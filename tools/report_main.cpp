// kelvaro-report: the sales figures of a date range as CSV on standard
// output, for an owner who mails them to himself.
//
//   kelvaro-report --by day|month|customer|product|salesperson|biller|payment
//                  --from YYYY-MM-DD --to YYYY-MM-DD [--top N]
//                  [--data DIR | --server CONNECTION]
#include "data/connection.h"
#include "data/database.h"
#include "data/dbconfig.h"
#include "data/demodm.h"
#include "data/statistics.h"
#include "shell/app.h"
#include "shell/errors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

QString usageText() {
    return QStringLiteral("用法：kelvaro-report --by day|month|customer|product|salesperson|biller|payment\n"
                          "                     --from YYYY-MM-DD --to YYYY-MM-DD [--top N]\n"
                          "                     [--data 文件夹 | --server 连接]\n"
                          "按日、月、客户、商品、销售员、开票员或付款方式统计两个日期之间（含这两天）的销售单，\n"
                          "作废的单据不计。输出 CSV（UTF-8）：key,slips,total；商品为 key,quantity,amount。\n");
}

// Only the exact yyyy-MM-dd form parses; any other text gives an invalid date, which main reports
// with exit status 2.
QDate dateOf(const QString &text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto fail = [&err](const QString &why, int code = 1) {
        err << "kelvaro-report：" << why << "\n";
        return code;
    };

    QString by, from, to, top, dataDir, server;
    bool serverGiven = false;
    // Each option takes the next argument as its value. --help or -h prints the usage and exits 0
    // only when it comes before any bad argument.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << usageText();
            return 0;
        }
        // Points at the string the next argument fills; a repeated option overwrites the earlier
        // value.
        QString *value = a == QLatin1String("--by")       ? &by
                         : a == QLatin1String("--from")   ? &from
                         : a == QLatin1String("--to")     ? &to
                         : a == QLatin1String("--top")    ? &top
                         : a == QLatin1String("--data")   ? &dataDir
                         : a == QLatin1String("--server") ? &server
                                                          : nullptr;
        if (!value) {
            err << "kelvaro-report：不认识的参数 " << a << "\n" << usageText();
            return 2;
        }
        if (!hasValue) {
            err << "kelvaro-report：" << a << " 后面缺少值\n" << usageText();
            return 2;
        }
        *value = args[++i];
        // Kept apart from the text, because "--server" followed by an empty argument still chooses
        // the server over the data folder.
        serverGiven = serverGiven || value == &server;
    }
    // --by, --from and --to are required; --top, --data and --server are optional.
    if (by.isEmpty() || from.isEmpty() || to.isEmpty()) {
        err << usageText();
        return 2;
    }
    const std::optional<Statistics::By> grouping = Statistics::FromName(by);
    if (!grouping)
        return fail(
            QStringLiteral("不认识的统计方式：%1（可用：day、month、customer、product、salesperson、biller、payment）")
                .arg(by),
            2);
    const QDate first = dateOf(from);
    const QDate last = dateOf(to);
    if (!first.isValid())
        return fail(QStringLiteral("日期不对：%1（要写成 YYYY-MM-DD）").arg(from), 2);
    if (!last.isValid())
        return fail(QStringLiteral("日期不对：%1（要写成 YYYY-MM-DD）").arg(to), 2);
    // The range includes both days, so equal dates are allowed; only a reversed range is refused.
    if (last < first)
        return fail(QStringLiteral("结束日期 %1 在开始日期 %2 之前").arg(to, from), 2);
    // -1 means no limit. "--top 0", "--top -3" and "--top x" are all refused with status 2.
    int limit = -1;
    if (!top.isEmpty()) {
        bool ok = false;
        limit = top.toInt(&ok);
        if (!ok || limit < 1)
            return fail(QStringLiteral("--top 要一个正整数：%1").arg(top), 2);
    }
    // Both name the database, so giving both is refused rather than picking one.
    if (serverGiven && !dataDir.isEmpty())
        return fail(QStringLiteral("--data 和 --server 只能用一个"), 2);

    // The database the program itself would open: the server given, or
    // the one the data folder's settings name, or the file there.
    TDemoDM dm;
    if (serverGiven) {
        // A server given on the command line: the PostgreSQL driver, with the connection text
        // exactly as written.
        dm.democnn.UseDriver(QStringLiteral("QPSQL"));
        dm.democnn.ConnectionString = server;
    } else {
        // The chosen folder becomes the program's data folder before its settings file and its
        // database file path are looked up.
        App::SetDataDir(App::ChooseDataDir(dataDir));
        // The program's settings: named after the program, not this tool.
        const DatabaseConfig config = DatabaseConfig::Read(App::DataDir() + QStringLiteral("kelvaro.ini"));
        if (!config.Problem().isEmpty())
            return fail(config.Problem());
        if (config.IsServer()) {
            dm.democnn.UseDriver(QStringLiteral("QPSQL"));
            dm.democnn.ConnectionString = config.ConnectionText();
        } else {
            // No server in the settings: the database is the file in the data folder. A missing
            // file ends the tool with status 1 before anything is opened.
            const QString file = Database::FilePath();
            if (!QFileInfo(file).isFile())
                return fail(QStringLiteral("找不到数据库文件：%1").arg(file));
            dm.democnn.ConnectionString = file;
        }
    }
    // Opening the connection and gathering the figures throw Exception on failure; its message is
    // printed and the exit status is 1.
    try {
        dm.democnn.Open();
        QList<Statistics::Group> groups = Statistics::Figures(dm.qtj, *grouping, first, last);
        // Keeps the first N groups in the order Figures returns them. With --top 5 and 12 groups,
        // groups 0 to 4 are written.
        if (limit > 0 && groups.size() > limit)
            groups = groups.mid(0, limit);
        out << Statistics::Csv(*grouping, groups);
    } catch (const Exception &e) {
        return fail(e.Message());
    }
    return 0;
}
