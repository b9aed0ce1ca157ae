// Lends a drawing canvas on another control between StartPaint and EndPaint, so that a
// handler can draw straight onto a panel.
//
// StartPaint takes a picture of the target as it looks now; the canvas draws on that picture
// and reads its pixels. EndPaint puts what changed onto a see-through layer kept on top of
// the target, so the drawing shows on the target and stays until drawn over (a resize of the
// target keeps the part that still fits).
#pragma once

#include "controls/Gdi.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>

namespace controls {

class EzCompCanvasException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TzCompCanvas : public QObject {
    Q_OBJECT
    Q_PROPERTY(QWidget* ControlComponent READ ControlComponent WRITE setControlComponent)

public:
    explicit TzCompCanvas(QObject* owner = nullptr);
    ~TzCompCanvas() override;

    QWidget* ControlComponent() const { return TW; }
    // A drawing in progress on the previous target is finished first.
    void setControlComponent(QWidget* target);

    // Throws EzCompCanvasException "We are allready drawing" or "No component to draw on".
    void StartPaint();
    // Throws EzCompCanvasException "We are not drawing".
    void EndPaint();

    bool Drawing() const { return UseIt; }
    // The canvas while drawing (fresh pen, brush and font at every StartPaint); null otherwise.
    gdi::Canvas* Canvas() const { return TC.get(); }

private:
    void stopDrawing(bool apply);
    void targetDestroyed();

    std::unique_ptr<gdi::Canvas> TC;
    QPointer<QWidget> TW;
    bool UseIt = false;
    QImage fImage;     // what the canvas draws on
    QImage fSnapshot;  // the target's look when drawing started
    QMetaObject::Connection fDestroyedConnection;
};

}  // namespace controls
