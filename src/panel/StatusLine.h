#pragma once

#include <QLabel>
#include <QString>

// The panel's status line: one or more plain sentences for the user (a device that cannot be
// opened, where the recording went, what the Speak window cannot do). It wraps over the lines its
// height gives it; a message longer still ends in "..." and the whole of it is in the tooltip.
// Names of files, folders and other programs are shown as the letters they are, never as markup.
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    void showMessage(const QString& text);
    // The whole message (what is shown may end in "...").
    const QString& message() const { return message_; }
    // True when the whole message is shown.
    bool showsAll() const { return text() == message_; }

private:
    bool fits(const QString& text) const;

    QString message_;
};
