// An image button used as a switch: its state is its Tag (1 on, 0 off) and it shows the picture
// of one of the window's hidden picture holders (named, e.g. "BoutonOrangeIn").
#pragma once

#include <QLabel>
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
    // The picture holder shown.
    QString Picture() const { return fPicture; }
    void showPicture(const QString& holder) {
        fPicture = holder;
        setToolTip(holder);
    }
    // Tag and picture together.
    void setSwitch(bool on, const QString& onHolder, const QString& offHolder) {
        fTag = on ? 1 : 0;
        showPicture(on ? onHolder : offHolder);
    }

private:
    int fTag = 0;
    QString fPicture;
};

}  // namespace receiver
