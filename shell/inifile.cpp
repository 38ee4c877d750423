/*
 * Keeps an INI file as its raw lines, each with its own ending, so Bytes() gives back the file
 * exactly as read, apart from the lines WriteString changed or added. A read looks up the section
 * line, then the key line up to the next section line, both without regard to case; only the first
 * match of each counts. WriteString replaces a key's line in place, adds the key to its section,
 * or appends a new section at the end. Save writes the whole through AtomicFile.
 */
#include "shell/inifile.h"

#include "shell/atomicfile.h"
#include "shell/errors.h"
#include "shell/gbk.h"

#include <QFile>
#include <QFileInfo>

namespace {

// GB18030 reads GBK bytes as GBK does, so a file in either encoding reads alike.
QString decoded(const QByteArray &line) {
    return Gbk::DecodeGb18030(line);
}

// "[name]" with blanks allowed around the name; returns the name or a null string.
QString sectionName(const QByteArray &line) {
    const QString t = decoded(line).trimmed();
    // A line not starting with '[' after its blanks is no section; anything after the first ']' is
    // ignored, so "[Data] ; note" names Data.
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QByteArray &line) {
    const QByteArray t = line.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// The key of a "key=value" line, or a null string.
QString keyOf(const QByteArray &line) {
    // A line starting with ';' or '#' after its blanks never gives a key, even when it holds '='.
    if (isComment(line))
        return {};
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return {};
    // The key is what comes before the first '=', so "a=b=c" has key "a", and ReadString gives
    // "b=c".
    return decoded(line.left(eq)).trimmed();
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // One "\r\n" anywhere makes every added line end in "\r\n"; otherwise added lines end in "\n".
    if (bytes.contains("\r\n"))
        m_eol = "\r\n";
    // Each line keeps its own end, so the file is written back as it was.
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', from);
        // A last line without '\n' is kept without an end; an empty file gives no lines at all.
        const qsizetype to = newline < 0 ? bytes.size() : newline + 1;
        m_lines.append(bytes.mid(from, to - from));
        from = to;
    }
}

QByteArray IniFile::content(qsizetype i) const {
    QByteArray line = m_lines[i];
    // "\n" is stripped first, then "\r", so "a=1\r\n" and "a=1\n" both give "a=1".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray IniFile::ending(qsizetype i) const {
    const QByteArray &line = m_lines[i];
    if (line.endsWith("\r\n"))
        return "\r\n";
    if (line.endsWith('\n'))
        return "\n";
    return {};
}

void IniFile::insertLine(qsizetype at, const QByteArray &text) {
    // A last line without an end gets one before anything follows it.
    if (at == m_lines.size() && at > 0 && ending(at - 1).isEmpty())
        m_lines[at - 1] += m_eol;
    m_lines.insert(at, text + m_eol);
}

qsizetype IniFile::findSection(const QString &section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionName(content(i));
        if (!name.isNull() && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype sectionLine) const {
    qsizetype i = sectionLine + 1;
    // A section runs to the next section line or the end of the file, so blank and comment lines
    // inside it belong to it.
    while (i < m_lines.size() && sectionName(content(i)).isNull())
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype sectionLine, const QString &key) const {
    const qsizetype end = sectionEnd(sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        const QString k = keyOf(content(i));
        if (!k.isNull() && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const {
    const qsizetype s = findSection(section);
    if (s < 0)
        return defaultValue;
    const qsizetype k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    const QByteArray line = content(k);
    // findKey returns only lines holding '=', so the index is found; blanks are trimmed, so
    // "Folder = /srv/k " gives "/srv/k".
    return decoded(line.mid(line.indexOf('=') + 1)).trimmed();
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    // The new line has no blanks around '=' and is GB18030, whatever the rest of the file uses.
    const QByteArray entry = Gbk::EncodeGb18030(key + QLatin1Char('=') + value);
    qsizetype s = findSection(section);
    if (s < 0) {
        // A blank line separates a new section from non-blank text before it; an empty file gets
        // none.
        if (!m_lines.isEmpty() && !content(m_lines.size() - 1).trimmed().isEmpty())
            insertLine(m_lines.size(), QByteArray());
        insertLine(m_lines.size(), Gbk::EncodeGb18030(QLatin1Char('[') + section + QLatin1Char(']')));
        insertLine(m_lines.size(), entry);
        return;
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        // The replaced line keeps its old end, so a last line without one stays without.
        m_lines[k] = entry + ending(k);
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype at = sectionEnd(s);
    // With the section at 0, a key at 1, a blank at 2 and the next section at 3, sectionEnd gives
    // 3 and the entry goes in at 2, before the blank; it never goes above the section line.
    while (at > s + 1 && content(at - 1).trimmed().isEmpty())
        --at;
    insertLine(at, entry);
}

QByteArray IniFile::Bytes() const {
    QByteArray bytes;
    for (const QByteArray &line : m_lines)
        bytes += line;
    return bytes;
}

void IniFile::Save() const {
    const auto fail = [this] { throw EIniFileException(QStringLiteral("Unable to write to %1").arg(m_path)); };
    // A write-protected settings file stays protected, whoever runs the
    // program (the atomic write refuses it too).
    const QFileInfo info(m_path);
    // An existing path that is not a file, such as a folder, is refused as well.
    if (info.exists() && (!info.isFile() || AtomicFile::IsWriteProtected(m_path)))
        fail();
    // Write follows a symbolic link to the file it names; on failure the old file is untouched,
    // and both refusals raise the same message.
    if (!AtomicFile::Write(m_path, Bytes()))
        fail();
}
