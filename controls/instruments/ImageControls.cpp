/*
 * Shows a picture stretched, centred or at the top left, and turns left clicks and double clicks
 * into signals. It keeps named hidden holder images whose pictures other images copy, and draws
 * the standard LED, button and arrow pictures those holders carry. An image's PictureHolder
 * records the holder it copied, and TPicturePair changes Tag and picture together. A holder's
 * later picture does not reach images that already copied it.
 */
#include "controls/instruments/ImageControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace instruments {

using namespace gdi;

// --------------------------------------------------------------------- TImage
TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    resize(24, 24);
}

void TImage::setPicture(const QImage& v) {
    fPicture = v;
    // The picture no longer comes from a holder, so the remembered name is dropped.
    fHolder.clear();
    update();
}

void TImage::AssignPicture(const TImage* holder) {
    if (holder == nullptr) return;
    fPicture = holder->Picture();
    fHolder = holder->objectName();
    update();
}

void TImage::setStretch(bool v) {
    fStretch = v;
    update();
}

void TImage::setCenter(bool v) {
    fCenter = v;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (fPicture.isNull()) return;  // the parent shows through
    QPainter g(this);
    if (fStretch) {
        g.drawImage(rect(), fPicture);
        return;
    }
    QPoint at(0, 0);
    // A picture larger than the control gets a negative offset and is cut evenly on both sides: a
    // 32-px picture in a 24-px control starts at -4.
    if (fCenter) at = QPoint((width() - fPicture.width()) / 2, (height() - fPicture.height()) / 2);
    g.drawImage(at, fPicture);
}

void TImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) fPressed = true;
    QWidget::mousePressEvent(e);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    // fDoubleClicked suppresses the OnClick of the release that follows a double click. The first
    // click of the pair has already emitted OnClick, so a double click yields OnClick and then
    // OnDblClick.
    const bool click = e->button() == Qt::LeftButton && fPressed && !fDoubleClicked && rect().contains(e->position().toPoint());
    fPressed = false;
    fDoubleClicked = false;
    if (click) emit OnClick();
}

void TImage::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The release that ends a double click is no second click.
    fDoubleClicked = true;
    fPressed = true;
    emit OnDblClick();
}

// ------------------------------------------------------------ TPictureHolders
TPictureHolders::~TPictureHolders() {
    // Holders with a parent are deleted along with that parent, so only parentless ones are
    // deleted here; a QPointer whose holder is already destroyed is null and skipped.
    for (const QPointer<TImage>& h : std::as_const(fHolders))
        if (h && h->parentWidget() == nullptr) delete h.data();
}

TImage* TPictureHolders::Add(const QString& name, const QImage& picture) {
    TImage* h = Find(name);
    if (h == nullptr) {
        // If the parent widget is gone, fParent is null and the holder is created parentless,
        // owned by this object.
        h = new TImage(fParent.data());
        h->setObjectName(name);
        h->setVisible(false);
        // The holder is never painted on screen, even if something later shows it.
        h->setAttribute(Qt::WA_DontShowOnScreen, true);
        fHolders.insert(name, h);
    }
    // An existing holder of that name is reused and takes the new picture; images that copied its
    // old picture keep that picture.
    h->setPicture(picture);
    return h;
}

TImage* TPictureHolders::Find(const QString& name) const {
    const auto it = fHolders.constFind(name);
    return it == fHolders.constEnd() ? nullptr : it->data();
}

void TPictureHolders::AddStandard() {
    for (const auto& [name, picture] : StandardPictures()) Add(name, picture);
}

// --------------------------------------------------------------- TPicturePair
void TPicturePair::Toggle(TImage& img) const {
    // Any nonzero Tag counts as on: an image with Tag 2 gets the off picture and Tag 0.
    const bool wasOff = img.Tag() == 0;
    // With the wanted holder null, AssignPicture changes nothing and only the Tag flips.
    img.AssignPicture(wasOff ? on : off);
    img.setTag(wasOff ? 1 : 0);
}

void TPicturePair::Switch(TImage& img, bool wantOn) const {
    // Toggle runs only when the Tag's on/off state differs from wantOn.
    if ((img.Tag() != 0) != wantOn) Toggle(img);
}

void TPicturePair::Show(TImage& img, bool wantOn) const {
    img.AssignPicture(wantOn ? on : off);
    img.setTag(wantOn ? 1 : 0);
}

// ------------------------------------------------------------------ pictures
namespace {

constexpr TColor kCyanRim = clAqua;
constexpr TColor kSkyRim = clSkyBlue;
constexpr TColor kLedGreen = 0x00E000;
constexpr TColor kLedRed = 0x0000E0;
constexpr TColor kOrangeLit = 0x0090FF;
constexpr TColor kOrangeDark = 0x00306A;

QImage Blank(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

}  // namespace

QImage LedPicture(TColor lamp, TColor rim, int size) {
    QImage img = Blank(size);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing, true);
    // For the default size of 16 the pen is 2 px and the margin 2, giving a 12 by 12 lamp ellipse
    // at (2, 2).
    g.setPen(QPen(ToQColor(rim), std::max(1, size / 8)));
    g.setBrush(ToQColor(lamp));
    const double m = size / 8.0;
    g.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    return img;
}

QImage SwitchButtonPicture(bool in, TColor rim, int size) {
    QImage img = Blank(size);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing, true);
    const double m = size / 10.0;
    const QRectF outer(m, m, size - 2 * m, size - 2 * m);
    g.setPen(QPen(ToQColor(rim), std::max(1.0, size / 10.0)));
    g.setBrush(ToQColor(in ? kOrangeLit : kOrangeDark));
    g.drawEllipse(outer);
    // Pressed in: the shade at the top left; out: the light at the top left.
    g.setPen(QPen(in ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 150), std::max(1.0, size / 12.0)));
    g.setBrush(Qt::NoBrush);
    const QRectF inner = outer.adjusted(size / 6.0, size / 6.0, -size / 6.0, -size / 6.0);
    // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock, so the arc
    // runs from 45° to 225°, the upper-left half of the ring.
    g.drawArc(inner, 45 * 16, 180 * 16);
    return img;
}

QImage ArrowPicture(bool up, int size) {
    QImage img = Blank(size);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath p;
    const double m = size / 8.0;
    if (up) {
        p.moveTo(size / 2.0, m);
        p.lineTo(size - m, size - m);
        p.lineTo(m, size - m);
    } else {
        p.moveTo(m, m);
        p.lineTo(size - m, m);
        p.lineTo(size / 2.0, size - m);
    }
    p.closeSubpath();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 160));
    g.drawPath(p);
    return img;
}

std::vector<std::pair<QString, QImage>> StandardPictures() {
    return {
        {QStringLiteral("LedVerteCyan"), LedPicture(kLedGreen, kCyanRim)},
        {QStringLiteral("ledRougeCyan"), LedPicture(kLedRed, kCyanRim)},
        {QStringLiteral("ledVerteSky"), LedPicture(kLedGreen, kSkyRim)},
        {QStringLiteral("ledRougeSky"), LedPicture(kLedRed, kSkyRim)},
        {QStringLiteral("BoutonOrangeIn"), SwitchButtonPicture(true, clSilver)},
        {QStringLiteral("BoutonOrangeOut"), SwitchButtonPicture(false, clSilver)},
        {QStringLiteral("BoutonOrangeInCyan"), SwitchButtonPicture(true, kCyanRim)},
        {QStringLiteral("BoutonOrangeOutCyan"), SwitchButtonPicture(false, kCyanRim)},
        {QStringLiteral("flecheHaute"), ArrowPicture(true)},
        {QStringLiteral("flecheBasse"), ArrowPicture(false)},
    };
}

QImage StandardPicture(const QString& name) {
    // Built on the first call only: C++ initialises a function-local static once, even when first
    // calls run concurrently.
    static const QHash<QString, QImage> pictures = [] {
        QHash<QString, QImage> all;
        for (auto& [n, picture] : StandardPictures()) all.insert(n, picture);
        return all;
    }();
    // value() returns a default QImage, which is null, for an unknown name.
    return pictures.value(name);
}

}  // namespace instruments
