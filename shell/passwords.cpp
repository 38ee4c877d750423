#include "shell/passwords.h"

#include "shell/errors.h"

#include <QHash>
#include <QMutex>
#include <atomic>
#include <sodium.h>

namespace Passwords {
namespace {

// Argon2id with 12 MiB and three passes: one of the two settings current
// advice gives for a password store (the other, 19 MiB and two passes, is
// what earlier versions stored), about 30 ms a check at the counter.
constexpr unsigned long long kOpsLimit = 3;
constexpr size_t kMemLimit = 12u * 1024u * 1024u;

// The salt of the password everybody knows: fixed, since that password is
// no secret; what it buys is a stored text the same for everybody who has it.
constexpr unsigned char kKnownSalt[crypto_pwhash_SALTBYTES] = {'K', 'e', 'l', 'v', 'a', 'r', 'o', ' ',
                                                               'p', 'u', 'b', 'l', 'i', 'c', ' ', '1'};
constexpr size_t kHashBytes = 32; // as crypto_pwhash_str writes them

std::atomic_int slowHashes{0};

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

QByteArray base64(const unsigned char *bytes, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(size))
        .toBase64(QByteArray::OmitTrailingEquals);
}

// The stored text of the known password, in the form crypto_pwhash_str
// writes (and crypto_pwhash_str_verify reads); made once a process.
QString knownHash(const QByteArray &plain) {
    static QMutex mutex;
    static QHash<QByteArray, QString> made;
    QMutexLocker lock(&mutex);
    const auto it = made.constFind(plain);
    if (it != made.constEnd())
        return it.value();
    ready();
    unsigned char hash[kHashBytes];
    ++slowHashes;
    if (crypto_pwhash(hash, sizeof hash, plain.constData(), static_cast<unsigned long long>(plain.size()), kKnownSalt,
                      kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception(QStringLiteral("Out of memory while hashing a password"));
    // v=19: Argon2 version 1.3, the one crypto_pwhash_ALG_ARGON2ID13 is.
    const QString text = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$%3$%4")
                             .arg(kMemLimit / 1024)
                             .arg(kOpsLimit)
                             .arg(QString::fromLatin1(base64(kKnownSalt, sizeof kKnownSalt)),
                                  QString::fromLatin1(base64(hash, sizeof hash)));
    made.insert(plain, text);
    return text;
}

} // namespace

bool IsHashed(const QString &stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

QString Hash(const QString &password, const QString &known) {
    ready();
    const QByteArray plain = folded(password);
    if (plain == folded(known))
        return knownHash(plain);
    char out[crypto_pwhash_STRBYTES];
    ++slowHashes;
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
    ++slowHashes;
    return crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size())) == 0;
}

bool NeedsRehash(const QString &stored) {
    if (!IsHashed(stored))
        return true;
    ready();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), kOpsLimit, kMemLimit) != 0;
}

Known IsKnown(const QString &stored, const QString &known) {
    if (!IsHashed(stored))
        return folded(stored) == folded(known) ? Known::Yes : Known::No;
    // Made with today's parameters, the known password is the one text.
    if (NeedsRehash(stored))
        return Known::Unsure;
    return stored == knownHash(folded(known)) ? Known::Yes : Known::No;
}

int SlowHashes() {
    return slowHashes;
}

} // namespace Passwords
