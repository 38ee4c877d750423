#pragma once

// A private server for a benchmark (scripts/test-postgres or
// scripts/test-cups): its own folder and socket, started here and stopped
// when this goes, however the benchmark ends.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>

class PrivateService {
public:
    // `script`: "test-postgres" or "test-cups"; `who` names the benchmark
    // in the message when the server does not start.
    PrivateService(const char *script, const char *who)
        : m_script(QStringLiteral(KELVARO_SOURCE_DIR "/scripts/") + QLatin1String(script)),
          m_state(m_work.filePath(QStringLiteral("service.state"))) {
        if (QProcess::execute(m_script, {QStringLiteral("start"), m_state}) != 0) {
            fprintf(stderr, "%s: the private server (%s) did not start\n", who, script);
            return;
        }
        QFile f(m_state);
        if (f.open(QIODevice::ReadOnly))
            m_folder = QString::fromLocal8Bit(f.readAll().trimmed());
    }
    ~PrivateService() {
        if (!m_folder.isEmpty())
            QProcess::execute(m_script, {QStringLiteral("stop"), m_state});
    }
    PrivateService(const PrivateService &) = delete;
    PrivateService &operator=(const PrivateService &) = delete;

    bool Started() const { return !m_folder.isEmpty(); }
    // The server's folder, as the script reports it.
    const QString &Folder() const { return m_folder; }
    // A folder of the benchmark's own beside it, gone with it.
    QString Scratch(const QString &name) const { return m_work.filePath(name); }

private:
    QTemporaryDir m_work;
    QString m_script;
    QString m_state;
    QString m_folder;
};
