/*
 * Turns the arguments after the program's name into Options, reading them left to right. The first
 * argument not understood, or a --data without a folder, stops the reading with error set, keeping
 * whatever was read before it. HelpText and VersionText give the text the caller prints.
 */
#include "shell/commandline.h"

#include "shell/app.h"

namespace CommandLine {

Options Parse(const QStringList &args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            o.version = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--data")) {
            // Both forms of --data need a non-empty folder: "--data" as the last argument, or
            // followed by an empty one, sets the error.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                o.error = QStringLiteral("--data 后面要写数据文件夹");
                return o;
            }
            // A later --data replaces an earlier one.
            o.dataDir = args[++i];
        } else if (a.startsWith(QLatin1String("--data="))) {
            // Seven is the length of "--data=", so "--data=/srv/k" gives "/srv/k".
            o.dataDir = a.mid(7);
            if (o.dataDir.isEmpty()) {
                o.error = QStringLiteral("--data 后面要写数据文件夹");
                return o;
            }
        } else {
            o.error = QStringLiteral("不认识的参数：%1").arg(a);
            return o;
        }
    }
    return o;
}

QString HelpText() {
    return QStringLiteral(
        "用法：kelvaro [--data 文件夹]\n"
        "Kelvaro 销售单：开单、打印、查询、导出、备份。\n"
        "\n"
        "  --data 文件夹  数据（数据库、设置、单据模板、备份）放在这个文件夹里，\n"
        "                 几台电脑或几个用户可以共用一个文件夹\n"
        "  --version      显示版本\n"
        "  --help         显示这段说明\n"
        "\n"
        "没有 --data 时：/etc/kelvaro.ini 的 [Data] Folder= 指定的文件夹；\n"
        "再没有时，安装的程序用 $XDG_DATA_HOME/kelvaro（通常是 ~/.local/share/kelvaro），\n"
        "从编译文件夹运行的程序用程序所在的文件夹。\n");
}

QString VersionText() {
    return QStringLiteral("Kelvaro %1\n").arg(App::Version());
}

} // namespace CommandLine
