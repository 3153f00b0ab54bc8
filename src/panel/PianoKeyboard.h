#pragma once

#include <QWidget>

// An on-screen keyboard of two octaves, from a C: pressing a key with the mouse plays its note,
// releasing it lets go; dragging across keys plays legato. The note that sounds is highlighted.
// It is a tab stop and plays from the computer keyboard as trackers do: the row Z S X D C V G B H
// N J M is the lower octave (white keys on the bottom row, black keys above them), Q 2 W 3 E R 5 T
// 6 Y 7 U the upper one; a key held sounds until it is let go.
class PianoKeyboard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kKeys = 24;

    explicit PianoKeyboard(QWidget* parent = nullptr);

    void setLowestNote(int note);  // a C: 36, 48, 60, ...
    int lowestNote() const { return lowest_; }
    // The note that sounds (highlighted), or -1.
    void setSounding(int note);
    // Where a key is, for clicks (tests) and painting; empty outside the keyboard's notes.
    QRect keyRect(int note) const;
    int noteAt(const QPoint& point) const;

    QSize sizeHint() const override { return {420, 90}; }
    QSize minimumSizeHint() const override { return {280, 70}; }

signals:
    void notePressed(int note);
    void noteReleased(int note);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    static bool isBlack(int note);
    // The note a computer key plays, or -1.
    int noteForKey(int key) const;
    int lowest_ = 48;
    int held_ = -1;
    int sounding_ = -1;
};
