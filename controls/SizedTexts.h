// Controls whose size is that of the longest text they are meant to show, not of the text they
// show now: a window laid out around them keeps its size whatever they show.
//   TReadoutLabel: a one-line read-out, as wide as its widest text.
//   TCaptionButton: a push button whose caption breaks into lines at each carriage return (CR, LF
//   or CR LF, as the form captions have them), as large as the widest and tallest caption given.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace controls {

class TReadoutLabel : public QLabel {
public:
    // `widest`: the longest text the label shows (its size is the larger of that and its text's).
    explicit TReadoutLabel(const QString& widest, QWidget* parent = nullptr, const QString& text = {});
    void setWidest(const QString& widest);
    const QString& widest() const { return widest_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widest of `texts` as `font` draws them (the first of equal ones).
    static QString Widest(const QFont& font, const QStringList& texts);

private:
    QString widest_;
};

class TCaptionButton : public QPushButton {
public:
    // `widest`: captions as large as the largest the button shows (each line break as in Caption).
    explicit TCaptionButton(const QStringList& widest, QWidget* parent = nullptr);
    // The caption as given (its carriage returns kept); shown with a line break at each.
    void setCaption(const QString& caption);
    const QString& Caption() const { return caption_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The caption's lines as shown.
    static QString ShownText(const QString& caption);

private:
    QString caption_;
    QStringList widest_;
};

}  // namespace controls
