/*
 * Lends a gdi::Canvas on another widget. StartPaint grabs the target's look into fSnapshot and
 * draws on a copy, fImage. EndPaint (or the destructor, or a change of target) compares the two
 * and copies the changed pixels, as opaque, into a DrawingLayer child that lies on top of the
 * target. One layer per target is found or created by layerOf. It follows the target's resizes
 * through an event filter and keeps the pixels that still fit. If the target is destroyed during
 * drawing, the drawing is dropped.
 */
#include "controls/zCompCanvas.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace controls {

namespace {

const char kLayerName[] = "zCompCanvasLayer";

// The see-through layer that keeps what was drawn on a control; one per control, shared by
// every canvas that draws on it.
class DrawingLayer : public QWidget {
public:
    explicit DrawingLayer(QWidget* target) : QWidget(target) {
        setObjectName(QLatin1String(kLayerName));
        // Clicks pass through to the target, and the pixels the layer never set stay see-through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // Lets the layer see the target's resizes in eventFilter.
        target->installEventFilter(this);
        fit();
    }

    // Pixels where `after` differs from `before` become opaque on the layer.
    void merge(const QImage& before, const QImage& after) {
        fit();
        // The smallest of the three sizes keeps every index inside all three images.
        const int w = std::min({after.width(), before.width(), layer_.width()});
        const int h = std::min({after.height(), before.height(), layer_.height()});
        for (int y = 0; y < h; ++y) {
            const auto* b = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* a = reinterpret_cast<const QRgb*>(after.constScanLine(y));
            auto* l = reinterpret_cast<QRgb*>(layer_.scanLine(y));
            for (int x = 0; x < w; ++x)
                if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) l[x] = a[x] | 0xFF000000u;
        }
        // Keeps the layer above the target's other children.
        raise();
        show();
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) fit();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), layer_);
    }

private:
    void fit() {
        auto* target = parentWidget();
        // At least 1x1, the same minimum StartPaint uses.
        const QSize size = target->size().expandedTo(QSize(1, 1));
        setGeometry(QRect(QPoint(0, 0), target->size()));
        if (layer_.size() == size) return;
        QImage resized(size, QImage::Format_ARGB32);
        resized.fill(Qt::transparent);
        if (!layer_.isNull()) {
            QPainter p(&resized);
            // Source mode copies the old pixels, alpha included, into the top-left of the new
            // image, with no blending.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), layer_);
        }
        layer_ = resized;
    }

    QImage layer_;
};

DrawingLayer* layerOf(QWidget* target) {
    for (auto* child : target->children())
        if (auto* layer = dynamic_cast<DrawingLayer*>(child)) return layer;
    return new DrawingLayer(target);
}

}  // namespace

TzCompCanvas::TzCompCanvas(QObject* owner) : QObject(owner) {}

TzCompCanvas::~TzCompCanvas() {
    if (UseIt) stopDrawing(true);
}

void TzCompCanvas::setControlComponent(QWidget* target) {
    // A drawing in progress on the old target is applied first. The old destroyed connection is
    // then dropped, so that target's destruction cannot clear the new TW.
    if (TW && UseIt) stopDrawing(true);
    if (fDestroyedConnection) disconnect(fDestroyedConnection);
    TW = target;
    if (target)
        fDestroyedConnection =
            connect(target, &QObject::destroyed, this, [this] { targetDestroyed(); });
}

void TzCompCanvas::StartPaint() {
    if (UseIt) throw EzCompCanvasException("We are allready drawing");
    if (!TW) throw EzCompCanvasException("No component to draw on");
    const QSize size = TW->size().expandedTo(QSize(1, 1));
    // grab() also renders child widgets, the layer among them, so earlier drawings are in the
    // snapshot and the canvas reads them.
    QImage look = TW->grab().toImage();
    // The grabbed image can be bigger than the widget (on high-DPI screens); scaling it makes
    // canvas coordinates widget pixels.
    if (look.size() != size) look = look.scaled(size);
    fSnapshot = look.convertToFormat(QImage::Format_RGB32);
    // A separate copy, so the snapshot stays untouched for the comparison in merge.
    fImage = fSnapshot.copy();
    TC = std::make_unique<gdi::Canvas>(fImage);
    UseIt = true;
}

void TzCompCanvas::EndPaint() {
    if (!UseIt) throw EzCompCanvasException("We are not drawing");
    stopDrawing(true);
}

void TzCompCanvas::stopDrawing(bool apply) {
    UseIt = false;
    TC.reset();  // ends the painter, so the picture is complete
    if (apply && TW) layerOf(TW)->merge(fSnapshot, fImage);
    fImage = QImage();
    fSnapshot = QImage();
}

void TzCompCanvas::targetDestroyed() {
    // With the target gone there is no layer to merge into, so the drawing is discarded.
    if (UseIt) stopDrawing(false);
    TW = nullptr;
    fDestroyedConnection = {};
}

}  // namespace controls
