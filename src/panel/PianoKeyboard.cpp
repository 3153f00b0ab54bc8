/*
 * Draws two octaves that start at lowest_ and turns mouse and computer-key input into notePressed
 * and noteReleased signals. keyRect is the one geometry source: painting, noteAt and hit tests all
 * go through it. held_ is the note this widget is holding (-1 for none) and is shared by the mouse
 * and key handlers. sounding_ is set only from outside, through setSounding, and only changes
 * which key is highlighted. When the held note moves, the new note is pressed before the old one
 * is released, so the sound never stops between the two.
 */
#include "panel/PianoKeyboard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kWhiteKeys = 14;  // two octaves

// Position of each semitone of an octave among the white keys (black keys sit between).
constexpr int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

// The computer keys of the two octaves, semitone by semitone from the lowest C.
constexpr int kComputerKeys[PianoKeyboard::kKeys] = {
    Qt::Key_Z, Qt::Key_S, Qt::Key_X, Qt::Key_D, Qt::Key_C, Qt::Key_V, Qt::Key_G, Qt::Key_B,
    Qt::Key_H, Qt::Key_N, Qt::Key_J, Qt::Key_M, Qt::Key_Q, Qt::Key_2, Qt::Key_W, Qt::Key_3,
    Qt::Key_E, Qt::Key_R, Qt::Key_5, Qt::Key_T, Qt::Key_6, Qt::Key_Y, Qt::Key_7, Qt::Key_U};

}  // namespace

PianoKeyboard::PianoKeyboard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keyboard"));
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(70);
    // Focus from both tabbing and clicking, since key events only arrive while the widget has
    // focus.
    setFocusPolicy(Qt::StrongFocus);
}

int PianoKeyboard::noteForKey(int key) const {
    for (int offset = 0; offset < kKeys; ++offset)
        if (kComputerKeys[offset] == key) return lowest_ + offset;
    return -1;
}

void PianoKeyboard::keyPressEvent(QKeyEvent* event) {
    const int note = noteForKey(event->key());
    // Keys with Ctrl or Alt go on to the base class, so shortcuts that use those keys keep
    // working.
    if (note < 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeat would otherwise retrigger the held note many times a second.
    if (event->isAutoRepeat() || note == held_) return;
    // Like sliding the mouse onto a new key: the new note first, then the old one lets go.
    const int previous = held_;
    held_ = note;
    emit notePressed(note);
    if (previous >= 0) emit noteReleased(previous);
}

void PianoKeyboard::keyReleaseEvent(QKeyEvent* event) {
    const int note = noteForKey(event->key());
    if (note < 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // When a second key took over, releasing the first key does nothing; only releasing the key
    // last pressed ends the note.
    if (event->isAutoRepeat() || note != held_) return;
    held_ = -1;
    emit noteReleased(note);
}

bool PianoKeyboard::isBlack(int note) {
    // The double modulo keeps the result in 0..11 for negative notes too: -1 gives -1 + 12 = 11,
    // which is a black key.
    const int n = ((note % 12) + 12) % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

void PianoKeyboard::setLowestNote(int note) {
    // Rounds down to the C at or below the note: 50 gives 48, and -1 gives -12.
    lowest_ = note - ((note % 12) + 12) % 12;
    update();
}

void PianoKeyboard::setSounding(int note) {
    if (note == sounding_) return;
    sounding_ = note;
    update();
}

QRect PianoKeyboard::keyRect(int note) const {
    const int offset = note - lowest_;
    if (offset < 0 || offset >= kKeys) return {};
    // Dividing width() - 1 keeps the last key's right border inside the widget. With width 421,
    // each white key is 30 px wide.
    const double whiteWidth = static_cast<double>(width() - 1) / kWhiteKeys;
    const int white = 7 * (offset / 12) + kWhiteIndex[offset % 12];
    if (!isBlack(note)) {
        return QRect(static_cast<int>(white * whiteWidth), 0, static_cast<int>(whiteWidth), height() - 1);
    }
    const double blackWidth = whiteWidth * 0.6;
    const int x = static_cast<int>((white + 1) * whiteWidth - blackWidth / 2.0);
    // A black key is 60 % of a white key's width and 60 % of the height, centred on the right edge
    // of its white key. For offset 13 at 30 px: white 7, x = 8 * 30 - 9 = 231, width 18.
    return QRect(x, 0, static_cast<int>(blackWidth), static_cast<int>(height() * 0.6));
}

// The rectangles overlap, so a point on a black key would also fall inside its white neighbour.
int PianoKeyboard::noteAt(const QPoint& point) const {
    // Black keys lie on top of the white ones: look at them first.
    for (int offset = 0; offset < kKeys; ++offset)
        if (isBlack(lowest_ + offset) && keyRect(lowest_ + offset).contains(point)) return lowest_ + offset;
    for (int offset = 0; offset < kKeys; ++offset)
        if (!isBlack(lowest_ + offset) && keyRect(lowest_ + offset).contains(point)) return lowest_ + offset;
    return -1;
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor lit(0xf0, 0xb0, 0x40);
    // Pass 0 paints the white keys and pass 1 paints the black keys over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int offset = 0; offset < kKeys; ++offset) {
            const int note = lowest_ + offset;
            if (isBlack(note) != (pass == 1)) continue;
            const QRect key = keyRect(note);
            painter.setPen(Qt::black);
            painter.setBrush(note == sounding_ ? lit : (pass == 1 ? QColor(0x20, 0x20, 0x20) : Qt::white));
            painter.drawRect(key);
            // Each C is labelled with note / 12 - 1 as its octave, so note 60 reads C4.
            if (pass == 0 && note % 12 == 0) {
                painter.setPen(QColor(0x60, 0x60, 0x60));
                painter.drawText(key.adjusted(0, 0, 0, -3), Qt::AlignHCenter | Qt::AlignBottom,
                                 QStringLiteral("C%1").arg(note / 12 - 1));
            }
        }
    }
    if (hasFocus()) {  // where the computer keys play
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void PianoKeyboard::mousePressEvent(QMouseEvent* event) {
    // A press in a gap between keys is ignored and leaves held_ as it was.
    const int note = noteAt(event->position().toPoint());
    if (note < 0) return;
    held_ = note;
    emit notePressed(note);
}

void PianoKeyboard::mouseMoveEvent(QMouseEvent* event) {
    if (held_ < 0) return;
    const int note = noteAt(event->position().toPoint());
    // Moving within the same key or onto no key keeps the current note.
    if (note < 0 || note == held_) return;
    // Legato: the new key first, then let go of the old one.
    const int previous = held_;
    held_ = note;
    emit notePressed(note);
    emit noteReleased(previous);
}

void PianoKeyboard::mouseReleaseEvent(QMouseEvent*) {
    // Releasing the button ends the held note wherever the pointer is.
    if (held_ < 0) return;
    const int note = held_;
    held_ = -1;
    emit noteReleased(note);
}
