// A label the operator clicks like a button: a left click released over it is its click.
#pragma once

#include <QLabel>

namespace controls {

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;  // a left press on the label, waiting for its release
};

}  // namespace controls
