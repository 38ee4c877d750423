#pragma once

#include <QByteArray>
#include <QString>

// GBK (code page 936), the code page of the program's stored text and of the
// settings file.
namespace Gbk {

// Characters without a GBK code become '?'.
QByteArray Encode(const QString &text);
QString Decode(const QByteArray &bytes);

// GB18030, GBK's superset: the same bytes for every GBK character, and a
// code for every other one, so a name outside GBK is kept whole.
QByteArray EncodeGb18030(const QString &text);
QString DecodeGb18030(const QByteArray &bytes);

} // namespace Gbk
