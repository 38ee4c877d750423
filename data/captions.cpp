/*
 * Gives the shop's Chinese caption for each column name of the slip table, and lists the slip
 * list's columns in order. The captions sit in a hash built on the first lookup and kept for the
 * process. The columns of the six product lines and four serial numbers are made by loops that
 * append a Chinese numeral, so spmc3 maps to 商品三.
 */
#include "data/captions.h"

#include <QHash>

namespace Captions {
namespace {

const QString kNumerals = QStringLiteral("一二三四五六");

QHash<QString, QString> build() {
    QHash<QString, QString> c{
        {QStringLiteral("djh"), QStringLiteral("单据号")},
        {QStringLiteral("khxm"), QStringLiteral("客户姓名")},
        {QStringLiteral("pyzjh"), QStringLiteral("拼音助记符")},
        {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
        {QStringLiteral("khdz"), QStringLiteral("客户地址")},
        {QStringLiteral("bz"), QStringLiteral("说明")},
        {QStringLiteral("zje"), QStringLiteral("合计金额")},
        {QStringLiteral("zjedx"), QStringLiteral("合计金额大写")},
        {QStringLiteral("kpy"), QStringLiteral("开票员")},
        {QStringLiteral("xsy"), QStringLiteral("销售员")},
        {QStringLiteral("drq"), QStringLiteral("开单日期")},
        {QStringLiteral("ys"), QStringLiteral("颜色")},
        {QStringLiteral("fkfs"), QStringLiteral("付款方式")},
        {QStringLiteral("ysb"), QStringLiteral("颜色白（√）")},
        {QStringLiteral("ysh"), QStringLiteral("颜色黑（√）")},
        {QStringLiteral("fkfssk"), QStringLiteral("刷卡（√）")},
        {QStringLiteral("fkfsxj"), QStringLiteral("现金（√）")},
        {QStringLiteral("sfzf"), QStringLiteral("作废否")},
    };
    for (int line = 1; line <= 6; ++line) {
        const QChar n = kNumerals[line - 1];
        c.insert(QStringLiteral("spmc%1").arg(line), QStringLiteral("商品") + n);
        c.insert(QStringLiteral("dj%1").arg(line), QStringLiteral("单价") + n);
        c.insert(QStringLiteral("sl%1").arg(line), QStringLiteral("数量") + n);
        c.insert(QStringLiteral("je%1").arg(line), QStringLiteral("金额") + n);
    }
    for (int i = 1; i <= 4; ++i)
        c.insert(QStringLiteral("xlh%1").arg(i), QStringLiteral("序列号") + kNumerals[i - 1]);
    return c;
}

} // namespace

QString Of(const QString &column) {
    static const QHash<QString, QString> captions = build();
    // The column is lower-cased first, so "KHXM" also finds 客户姓名; an unknown column gets QHash's
    // default, an empty QString.
    return captions.value(column.toLower());
}

QString WithColumn(const QString &column) {
    const QString caption = Of(column);
    // The column keeps its own case in the result: "KHXM" gives "客户姓名 (KHXM)".
    return caption.isEmpty() ? column : QStringLiteral("%1 (%2)").arg(caption, column);
}

// These names are written out apart from build(): pyzjh, zjedx and the check-mark columns have
// captions but are not in this list.
QStringList SlipListColumns() {
    QStringList c{QStringLiteral("djh"), QStringLiteral("khxm"), QStringLiteral("lxdh"), QStringLiteral("khdz"),
                  QStringLiteral("bz")};
    for (int line = 1; line <= 6; ++line)
        c << QStringLiteral("spmc%1").arg(line) << QStringLiteral("dj%1").arg(line) << QStringLiteral("sl%1").arg(line)
          << QStringLiteral("je%1").arg(line);
    c << QStringLiteral("zje") << QStringLiteral("kpy") << QStringLiteral("xsy") << QStringLiteral("drq")
      << QStringLiteral("ys") << QStringLiteral("fkfs");
    for (int i = 1; i <= 4; ++i)
        c << QStringLiteral("xlh%1").arg(i);
    c << QStringLiteral("sfzf");
    return c;
}

} // namespace Captions
