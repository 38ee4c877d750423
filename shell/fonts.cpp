/*
 * Maps the Song face's Windows names to faces a Linux desktop may have, and builds Song fonts at
 * pixel sizes.
 */
#include "shell/fonts.h"

#include <QStringList>

namespace Fonts {

void SubstituteSong() {
    // A static's initializer runs once a process, so the substitutions are added once however
    // often this is called.
    static const bool done = [] {
        const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                  QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
        QFont::insertSubstitutions(QStringLiteral("宋体"), song);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
        return true;
    }();
    (void)done;
}

QFont Song(int pixelSize, bool bold) {
    SubstituteSong();
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace Fonts
