#include "panel/StatusLine.h"

#include <QFontMetrics>
#include <QTextDocument>

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("status"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0xa0, 0x1c, 0x1c));
    setPalette(colours);
}

bool StatusLine::fits(const QString& text) const {
    // What the label needs for the text wrapped at its width, measured as it lays it out.
    const QRect needed =
        fontMetrics().boundingRect(QRect(0, 0, width(), 100000), Qt::AlignLeft | Qt::TextWordWrap, text);
    return needed.height() <= height() && needed.width() <= width();
}

void StatusLine::showMessage(const QString& text) {
    message_ = text;
    // A tooltip is shown as rich text when it looks like markup: then it is escaped, so that a
    // name such as "<font size=7>BIG" is shown as the letters it is.
    setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
    if (fits(text)) {
        setText(text);
        return;
    }
    // Too long for every line it has: the longest beginning that fits, ended by an ellipsis.
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(text.left(middle) + ellipsis)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    setText(text.left(low) + ellipsis);
}
