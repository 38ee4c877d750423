/*
 * Converts between text and GBK or GB18030 bytes with Qt's codecs. When a codec is not available,
 * GBK falls back to the locale's 8-bit encoding and GB18030 falls back to GBK, so the chain ends
 * in the locale either way.
 */
#include "shell/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

QByteArray Encode(const QString &text) {
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return text.toLocal8Bit();
    return encoder.encode(text);
}

QString Decode(const QByteArray &bytes) {
    QStringDecoder decoder("GBK");
    if (!decoder.isValid())
        return QString::fromLocal8Bit(bytes);
    return decoder.decode(bytes);
}

QByteArray EncodeGb18030(const QString &text) {
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return Encode(text);
    return encoder.encode(text);
}

QString DecodeGb18030(const QByteArray &bytes) {
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        return Decode(bytes);
    return decoder.decode(bytes);
}

} // namespace Gbk
