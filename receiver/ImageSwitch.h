// An image button used as a switch: its state is its Tag (1 on, 0 off) and it shows the picture
// of one of the window's standard pictures (named, e.g. "BoutonOrangeIn").
#pragma once

#include "controls/instruments/ImageControls.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QString>

namespace receiver {

class TImageSwitch : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString Picture READ Picture)

public:
    explicit TImageSwitch(const QString& name, QWidget* parent = nullptr) : QLabel(parent) {
        setObjectName(name);
        setFixedSize(24, 24);
    }
    int Tag() const { return fTag; }
    // The switch's state (the user's choice it holds).
    bool On() const { return fTag == 1; }
    void setTag(int v) { fTag = v; }
    // The name of the picture shown.
    QString Picture() const { return fPicture; }
    // The picture drawn (null before the first showPicture, or for an unknown name).
    const QImage& Shown() const { return fShown; }
    void showPicture(const QString& holder) {
        fPicture = holder;
        fShown = instruments::StandardPicture(holder);
        update();
    }
    // Tag and picture together.
    void setSwitch(bool on, const QString& onHolder, const QString& offHolder) {
        fTag = on ? 1 : 0;
        showPicture(on ? onHolder : offHolder);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (fShown.isNull()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter g(this);
        g.drawImage(QPoint((width() - fShown.width()) / 2, (height() - fShown.height()) / 2), fShown);
    }

private:
    int fTag = 0;
    QString fPicture;
    QImage fShown;
};

}  // namespace receiver
