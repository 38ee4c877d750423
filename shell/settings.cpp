/*
 * Loads the nine settings from one INI file at construction and writes them back with Write.
 * PathForProgram and Path derive that file's name from the program file and place it in the data
 * folder.
 */
#include "shell/settings.h"

#include "shell/app.h"
#include "shell/inifile.h"

#include <QFileInfo>

TGlobal::TGlobal(QString fileName) : m_fileName(std::move(fileName)) {
    const IniFile ini(m_fileName);
    const QString s = QStringLiteral("judge");
    str_zg = ini.ReadString(s, QStringLiteral("str_zg"), QString());
    str_kj = ini.ReadString(s, QStringLiteral("str_kj"), QString());
    str_skr = ini.ReadString(s, QStringLiteral("str_skr"), QString());
    str_bt = ini.ReadString(s, QStringLiteral("str_bt"), QString());
    str_qy = ini.ReadString(s, QStringLiteral("str_qy"), QString());
    // A missing key gets the same default as the member initializer: N, Y and N for the three
    // flags, and an empty string for every other key.
    strdyf = ini.ReadString(s, QStringLiteral("strdyf"), QStringLiteral("N"));
    strdyfs1 = ini.ReadString(s, QStringLiteral("strdyfs1"), QStringLiteral("Y"));
    strdyfs2 = ini.ReadString(s, QStringLiteral("strdyfs2"), QStringLiteral("N"));
    str_kpy = ini.ReadString(s, QStringLiteral("str_kpy"), QString());
}

QString TGlobal::PathForProgram(const QString &programFile) {
    QString base = programFile;
    // The test ignores case, so "Shop.EXE" becomes "Shop.ini". A name without ".exe" just gains
    // ".ini": "shop" gives "shop.ini".
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral(".ini");
}

QString TGlobal::Path() {
    // Only the file-name part is kept, so the program's own folder is replaced by App::DataDir().
    return App::DataDir() + QFileInfo(PathForProgram(App::ProgramFile())).fileName();
}

void TGlobal::Write() const {
    // Re-read so lines changed by hand since start-up that the program does
    // not own are kept; the nine keys take the values in memory.
    IniFile ini(m_fileName);
    const QString s = QStringLiteral("Judge");
    ini.WriteString(s, QStringLiteral("str_zg"), str_zg);
    ini.WriteString(s, QStringLiteral("str_kj"), str_kj);
    ini.WriteString(s, QStringLiteral("str_skr"), str_skr);
    ini.WriteString(s, QStringLiteral("str_bt"), str_bt);
    ini.WriteString(s, QStringLiteral("str_qy"), str_qy);
    ini.WriteString(s, QStringLiteral("strdyf"), strdyf);
    ini.WriteString(s, QStringLiteral("str_kpy"), str_kpy);
    ini.WriteString(s, QStringLiteral("strdyfs1"), strdyfs1);
    ini.WriteString(s, QStringLiteral("strdyfs2"), strdyfs2);
    // Nothing reaches the file until Save runs, after all nine keys are set.
    ini.Save();
}
