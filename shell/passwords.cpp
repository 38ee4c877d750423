#include "shell/passwords.h"

#include "shell/errors.h"

#include <sodium.h>

namespace Passwords {
namespace {

// Argon2id with 19 MiB and two passes: what current advice asks of a
// password store, and about 30 ms a check at the counter.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

void ready() {
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw Exception(QStringLiteral("Password hashing is not available"));
}

// The login's letter-case rule: Latin letters compare without regard to case.
QByteArray folded(const QString &password) {
    QString f = password;
    for (QChar &c : f)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return f.toUtf8();
}

} // namespace

bool IsHashed(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString Hash(const QString &password) {
    ready();
    const QByteArray plain = folded(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()), kOpsLimit,
                          kMemLimit) != 0)
        throw Exception(QStringLiteral("Out of memory while hashing a password"));
    return QString::fromLatin1(out);
}

bool Matches(const QString &typed, const QString &stored) {
    if (!IsHashed(stored))
        return folded(typed) == folded(stored);
    ready();
    const QByteArray plain = folded(typed);
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size())) == 0;
}

} // namespace Passwords
