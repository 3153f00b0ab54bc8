/*
 * Builds the panel's fonts. The dialog font takes the first family of a fixed preference list that
 * the font database reports as installed, compared without regard to case, and otherwise DejaVu
 * Sans. The Verdana font names a list of families and leaves the choice among them to the font
 * system.
 */
#include "panel/PanelFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace PanelFonts {

QFont dialogFont() {
    static const QStringList arialMetric = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                            QStringLiteral("Arial"), QStringLiteral("Aerial")};
    // The list is searched in its own order, so the earlier names win when several are installed.
    const QStringList installed = QFontDatabase::families();
    QString family = QStringLiteral("DejaVu Sans");
    for (const QString& candidate : arialMetric) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) {
            family = candidate;
            break;
        }
    }
    QFont font(family);
    // DejaVu Sans stays second in the family list, so glyphs the chosen family lacks can still
    // come from it.
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont verdana(int pointSize) {
    QFont font(QStringLiteral("Verdana"));
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("Veranda"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace PanelFonts
