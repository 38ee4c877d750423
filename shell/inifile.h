#pragma once

#include "shell/gbk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A small INI file in GBK: section and key names match without regard to
// letter case, and every line the program does not write stays as it was,
// byte for byte, whatever its encoding. The lines it writes are GB18030,
// which is GBK for every GBK character and keeps any other one.
class IniFile {
public:
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(QString path);

    const QString &FileName() const { return m_path; }
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Changes the text in memory; Save() puts it on disk.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Writes the whole file to a temporary file and renames it over the old
    // one, so a failure never leaves a half-written file. Raises
    // EIniFileException "Unable to write to <path>".
    void Save() const;
    QByteArray Bytes() const;
    // The file as text, for tests and tools: GB18030 read.
    QString Text() const { return Gbk::DecodeGb18030(Bytes()); }

private:
    qsizetype findSection(const QString &section) const; // index of the section line, or -1
    qsizetype sectionEnd(qsizetype sectionLine) const;   // first line after the section
    qsizetype findKey(qsizetype sectionLine, const QString &key) const;
    QByteArray content(qsizetype line) const; // without its end
    QByteArray ending(qsizetype line) const;  // "\n", "\r\n" or none (the last line)
    void insertLine(qsizetype at, const QByteArray &text);

    QString m_path;
    QList<QByteArray> m_lines; // as in the file, each with its own end
    QByteArray m_eol = "\n";   // for lines the program adds: as the file has them
};
