#pragma once

#include <QString>
#include <QStringList>

// What the shop calls each column of the slip table and the print buffer:
// the titles of the slip list, and the names the template designer shows.
namespace Captions {

// The caption of a column ("khxm" → "客户姓名"); empty for a column it does not know.
QString Of(const QString &column);
// "客户姓名 (khxm)": the caption with the column as a hint, or the column alone.
QString WithColumn(const QString &column);
// The columns of the slip list, in the list's order.
QStringList SlipListColumns();

} // namespace Captions
