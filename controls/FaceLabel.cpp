/*
 * Draws the face itself for the two letters Face recognises, and leaves any other text to QLabel's
 * own painting.
 */
#include "controls/FaceLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace controls {

TFaceLabel::TFaceLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

int TFaceLabel::Face(const QString& text) {
    if (text == "K") return 1;
    if (text == "L") return -1;
    return 0;
}

void TFaceLabel::paintEvent(QPaintEvent* e) {
    const int face = Face(text());
    if (face == 0) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(foregroundRole());
    // The diameter is the label's smaller side less 2, at least 8, and the circle is centred: an
    // 18 x 18 label gives d = 16 at (1, 1).
    const qreal d = std::max(8, std::min(width(), height()) - 2);
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    // The stroke grows with the face: d = 16 gives 16 / 12, about 1.33, and it is never below 1.2.
    QPen pen(ink, std::max<qreal>(1.2, d / 12));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    // The eyes.
    p.setBrush(ink);
    const qreal eye = d / 10;
    p.drawEllipse(QPointF(r.left() + d * 0.34, r.top() + d * 0.38), eye, eye);
    p.drawEllipse(QPointF(r.left() + d * 0.66, r.top() + d * 0.38), eye, eye);
    // The mouth: a curve bent up (smiling) or down (sad).
    p.setBrush(Qt::NoBrush);
    // Screen y grows downward, so the smile starts higher with its control point below, and the
    // sad mouth starts lower with its control point above.
    const qreal y = r.top() + (face > 0 ? d * 0.62 : d * 0.76);
    QPainterPath mouth(QPointF(r.left() + d * 0.28, y));
    mouth.quadTo(QPointF(r.center().x(), y + (face > 0 ? d * 0.22 : -d * 0.22)), QPointF(r.left() + d * 0.72, y));
    p.drawPath(mouth);
}

}  // namespace controls
