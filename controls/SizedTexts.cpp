/*
 * Sizes a read-out label and a caption button by the largest text they are meant to show: each
 * sizeHint measures the stored widest texts with the widget's font metrics and keeps the larger of
 * that and the current text. Each minimumSizeHint is held at the sizeHint's width, so a layout
 * cannot squeeze them below it.
 */
#include "controls/SizedTexts.h"

#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace controls {

TReadoutLabel::TReadoutLabel(const QString& widest, QWidget* parent, const QString& text)
    : QLabel(text, parent), widest_(widest) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TReadoutLabel::setWidest(const QString& widest) {
    widest_ = widest;
    updateGeometry();
}

QSize TReadoutLabel::sizeHint() const {
    QSize s = QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // Example: a widest text 50 pixels wide, margin 0 and no contents margins give 52; a longer
    // current text still wins in the max below.
    const int w = fontMetrics().horizontalAdvance(widest_) + 2 * margin() + m.left() + m.right() + 2;
    s.setWidth(std::max(s.width(), w));
    return s;
}

QString TReadoutLabel::Widest(const QFont& font, const QStringList& texts) {
    const QFontMetrics m(font);
    QString out;
    // Strictly greater keeps the first of equal widths; from the empty start, an empty list
    // returns an empty string.
    for (const QString& t : texts)
        if (m.horizontalAdvance(t) > m.horizontalAdvance(out)) out = t;
    return out;
}

QSize TReadoutLabel::minimumSizeHint() const {
    QSize s = QLabel::minimumSizeHint();
    s.setWidth(std::max(s.width(), sizeHint().width()));
    return s;
}

namespace {
// An empty caption is as high as one line.
QString text_or_space(const QString& t) { return t.isEmpty() ? QStringLiteral(" ") : t; }
}  // namespace

QString TCaptionButton::ShownText(const QString& caption) {
    QString t = caption;
    // CR LF goes first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", an empty line
    // between.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

TCaptionButton::TCaptionButton(const QStringList& widest, QWidget* parent) : QPushButton(parent), widest_(widest) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TCaptionButton::setCaption(const QString& caption) {
    caption_ = caption;
    setText(ShownText(caption));
}

QSize TCaptionButton::sizeHint() const {
    // The caption's lines and the button's margins and frame; not the style's least width for a
    // button with text, which a row of eight would not keep to.
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, this) +
                       2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    QSize text = fontMetrics().size(0, text_or_space(ShownText(caption_)));
    for (const QString& c : widest_) text = text.expandedTo(fontMetrics().size(0, ShownText(c)));
    return text + QSize(margin, margin);
}

QSize TCaptionButton::minimumSizeHint() const { return sizeHint(); }

}  // namespace controls
