#pragma once

// A private server for a benchmark (scripts/test-postgres or
// scripts/test-cups): its own folder and socket, started here and stopped
// when this goes, however the benchmark ends.
#include <QFile>
#include <QtGlobal>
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
        // A benchmark that gives up with qFatal aborts without running this
        // object's destructor: the server is stopped on the way out anyway.
        s_live = this;
        s_previous = qInstallMessageHandler(&PrivateService::OnMessage);
    }
    ~PrivateService() {
        qInstallMessageHandler(s_previous);
        s_live = nullptr;
        Stop();
    }
    PrivateService(const PrivateService &) = delete;
    PrivateService &operator=(const PrivateService &) = delete;

    bool Started() const { return !m_folder.isEmpty(); }
    // The server's folder, as the script reports it.
    const QString &Folder() const { return m_folder; }
    // A folder of the benchmark's own beside it, gone with it.
    QString Scratch(const QString &name) const { return m_work.filePath(name); }

private:
    void Stop() {
        if (!m_folder.isEmpty())
            QProcess::execute(m_script, {QStringLiteral("stop"), m_state});
        m_folder.clear();
    }
    static void OnMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtFatalMsg && s_live)
            s_live->Stop();
        if (s_previous)
            s_previous(type, context, text);
        else
            fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
    static inline PrivateService *s_live = nullptr;
    static inline QtMessageHandler s_previous = nullptr;

    QTemporaryDir m_work;
    QString m_script;
    QString m_state;
    QString m_folder;
};
