// Image controls of the receiver's window. An image shows a picture; the window's image LEDs and
// image switches keep their state in Tag (1 on, 0 off) and show one of two pictures copied from
// hidden picture holders (images of their own, never shown, named like "BoutonOrangeIn").
//
// Writing Tag or a picture from code runs no handler; only the operator's click does (OnClick,
// OnDblClick).
#pragma once

#include "controls/Gdi.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace instruments {

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QImage Picture READ Picture WRITE setPicture)
    Q_PROPERTY(QString PictureHolder READ PictureHolder)
    Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)
    Q_PROPERTY(bool Center READ Center WRITE setCenter)

public:
    explicit TImage(QWidget* parent = nullptr);

    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }
    const QImage& Picture() const { return fPicture; }
    // A picture of its own; PictureHolder becomes empty.
    void setPicture(const QImage& v);
    // Copies the holder's picture (nothing happens for no holder) and remembers the holder's name.
    void AssignPicture(const TImage* holder);
    // Name of the holder whose picture is shown; empty for a picture of its own or none.
    QString PictureHolder() const { return fHolder; }
    // Stretch: the picture fills the control; otherwise it keeps its size, at the top left or centred.
    bool Stretch() const { return fStretch; }
    void setStretch(bool v);
    bool Center() const { return fCenter; }
    void setCenter(bool v);

signals:
    void OnClick();
    void OnDblClick();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int fTag = 0;
    QImage fPicture;
    QString fHolder;
    bool fStretch = false;
    bool fCenter = true;
    bool fPressed = false;
    bool fDoubleClicked = false;
};

// The hidden picture holders of a window: images created hidden on the parent, found by name.
class TPictureHolders {
public:
    // The holders are children of `parent`; without a parent they belong to this object.
    explicit TPictureHolders(QWidget* parent) : fParent(parent) {}
    ~TPictureHolders();
    TPictureHolders(const TPictureHolders&) = delete;
    TPictureHolders& operator=(const TPictureHolders&) = delete;
    // A hidden holder named `name` with this picture (an existing one takes the new picture).
    TImage* Add(const QString& name, const QImage& picture);
    // The holder of that name; null when there is none.
    TImage* Find(const QString& name) const;
    // Adds the standard pictures below (StandardPictures).
    void AddStandard();

private:
    QPointer<QWidget> fParent;
    QHash<QString, QPointer<TImage>> fHolders;
};

// The two pictures of an image LED or image switch.
struct TPicturePair {
    const TImage* on = nullptr;
    const TImage* off = nullptr;

    // The LED toggle: an image that was off (Tag 0) shows the on picture and gets Tag 1; one that
    // was on shows the off picture and gets Tag 0.
    void Toggle(TImage& img) const;
    // To a state through the toggle: nothing when the Tag already says so (a Tag cleared without
    // its picture keeps that picture until the next real change).
    void Switch(TImage& img, bool on) const;
    // Tag and picture set together, whatever they were.
    void Show(TImage& img, bool on) const;
};

// The window's standard pictures, by holder name: the LEDs "LedVerteCyan", "ledRougeCyan",
// "ledVerteSky", "ledRougeSky"; the switch buttons "BoutonOrangeIn", "BoutonOrangeOut",
// "BoutonOrangeInCyan", "BoutonOrangeOutCyan"; the arrows "flecheHaute", "flecheBasse".
std::vector<std::pair<QString, QImage>> StandardPictures();
// One standard picture by holder name, drawn once and kept; a null picture for an unknown name.
QImage StandardPicture(const QString& name);

// Pictures drawn here: an LED lamp of `lamp` colour in a `rim` ring; a round push button pressed in
// (`in`, orange lit) or out (dark) in a `rim` ring; an arrow up or down.
QImage LedPicture(gdi::TColor lamp, gdi::TColor rim, int size = 16);
QImage SwitchButtonPicture(bool in, gdi::TColor rim, int size = 24);
QImage ArrowPicture(bool up, int size = 16);

}  // namespace instruments
