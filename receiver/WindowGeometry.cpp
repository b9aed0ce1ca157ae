#include "receiver/WindowGeometry.h"

#include <QPainter>

#include "controls/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace receiver {

namespace {

int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The number a text holds, or the default when it holds none or its low 16 bits are 0.
int definitionOr(const QString& text, int fallback) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) return fallback;
    const int low = static_cast<int>(static_cast<std::uint16_t>(v));
    return low == 0 ? fallback : low;
}

// A client size limited so that the whole window fits the area (never below 1).
QSize limitToArea(QSize wanted, const LayoutInput& in, QSize area) {
    const int extraW = std::max(0, in.frame.width() - in.client.width());
    const int extraH = std::max(0, in.frame.height() - in.client.height());
    return {std::max(1, std::min(wanted.width(), area.width() - extraW)),
            std::max(1, std::min(wanted.height(), area.height() - extraH))};
}

}  // namespace

PictureDefinition getHVdefinition(int formatItem, const QString& widthText, const QString& heightText) {
    PictureDefinition d;
    if (formatItem == 2 || formatItem == 3) {
        d.W = definitionOr(widthText, 960);
        d.H = definitionOr(heightText, 540);
    }
    if (formatItem == 0) d.W = (d.H * 4 + 1) / 3;
    else if (formatItem == 1) d.W = (d.H * 16 + 1) / 9;
    return d;
}

int MonitorHoldingMost(const QRect& window, const std::vector<QRect>& monitors) {
    return controls::ScreenHolding(window, monitors);
}

QPoint ClampOntoMonitor(QPoint position, QSize frameSize, const std::vector<QRect>& monitors) {
    const int k = controls::ScreenHolding(QRect(position, frameSize), monitors);
    if (k < 0) return position;
    return controls::PlaceOnScreen(position, frameSize, monitors[static_cast<std::size_t>(k)]);
}

LayoutResult ComputeLayout(const LayoutInput& in) {
    LayoutResult r;
    const int commandesH = in.commandes.height();
    r.S = commandesH > 0 ? 566.0 / commandesH : 1.0;
    const double S = r.S;
    const int W = in.picture.W;
    const int H = in.picture.H;
    r.screenArea = in.screenArea;
    const QSize pct = in.commandes, reg = in.reglages, dec = in.decodage, ins = in.instruments, quit = in.quit;
    // The window stays on the monitor that holds most of it now, whose area sizes the layout: the
    // window as laid out is placed wholly on it.
    const int home = MonitorHoldingMost(in.window, in.monitors);
    const auto place = [&](QPoint p, QSize frame) {
        return home < 0 ? p : controls::PlaceOnScreen(p, frame, in.monitors[static_cast<std::size_t>(home)]);
    };
    const QPoint recorded = place(in.recorded, in.frame);

    if (in.expert) {
        r.reglagesShown = true;
        // As wide as the upper row, or as the meters' row with the quit panel where that is wider.
        const int width = std::max(pct.width() + reg.width() + dec.width(), ins.width() + quit.width());
        r.client = limitToArea({width + 1, dec.height() + ins.height() + 1}, in, r.screenArea);
        r.clientFirst = r.client.width() > in.client.width() || r.client.height() > in.client.height();
        r.commandes = QRect(QPoint(0, 0), pct);
        r.reglages = QRect(QPoint(pct.width(), 0), reg);
        r.decodage = QRect(QPoint(pct.width() + reg.width(), 0), dec);
        r.instruments = QRect(QPoint(0, dec.height()), ins);
        r.quit = QRect(QPoint(ins.width(), dec.height()), quit);
        // The small video sits in the settings panel's lower part, the picture's shape kept: as
        // large as the place holds, centred in it.
        const QRect spot(r.reglages.left() + roundHalfEven(190 / S), roundHalfEven(332 / S), roundHalfEven(398 / S),
                         roundHalfEven(224 / S));
        QSize fitted = spot.size();
        if (W > 0 && H > 0) fitted = QSize(W, H).scaled(spot.size(), Qt::KeepAspectRatio).expandedTo({1, 1});
        r.video = QRect(spot.left() + (spot.width() - fitted.width()) / 2,
                        spot.top() + (spot.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        const int g = roundHalfEven(9 / S);
        // The glass around the whole place: what lies over it stays where it is, whatever the
        // picture's shape.
        r.videoPlace = spot.adjusted(-g, -g, g, g);
        r.glass = r.videoPlace;
        r.glassBevel = 0.02;
        r.windowPos = place(recorded, r.client + (in.frame - in.client));
        r.Vl = r.video.left();
        r.Vt = r.video.top();
        r.Vw = r.video.width();
        r.Vh = r.video.height();
        return r;
    }

    // The reduction of a picture of that definition in this layout.
    double availW = 1, availH = 1;
    if (in.zoomItem == kZoomMaxi) {
        const int k = MonitorHoldingMost(in.window, in.monitors);
        if (k >= 0) {
            const QRect& m = in.monitors[static_cast<std::size_t>(k)];
            r.windowPos = m.topLeft();
            r.screenArea = m.size();
        } else {
            r.windowPos = {0, 0};
        }
        if (in.zoom == 3) {
            r.panelsShown = true;
            availH = r.screenArea.height() + in.client.height() - in.frame.height() - ins.height();
            availW = r.screenArea.width() + in.client.width() - in.frame.width() - pct.width() - dec.width();
        } else {
            r.frameless = true;
            r.panelsShown = false;
            availH = r.screenArea.height();
            availW = r.screenArea.width();
        }
        availW = std::max(1.0, availW);
        availH = std::max(1.0, availH);
    } else {
        r.windowPos = recorded;
        r.panelsShown = true;
    }
    const auto reduction = [&](int w, int h) {
        double q;
        if (in.zoomItem == kZoomMaxi) {
            q = (w / availW >= h / availH) ? w / availW : h / availH;
        } else {
            if (in.zoomItem == kZoomAdapt) q = static_cast<double>(w) / std::max(1, ins.width() - pct.width() - 8);
            else q = S;
            // The room beside the two side panels: the screen less the window's frame (at least the
            // 17 pixels the design allows for it).
            const int screenW = r.screenArea.width();
            const int frameW = std::max(17, in.frame.width() - in.client.width() + 1);
            if (screenW < pct.width() + w + dec.width() + frameW)
                q = static_cast<double>(w) / std::max(1, screenW - pct.width() - dec.width() - frameW);
        }
        return q == 0 ? 1.0 : q;
    };
    const auto shown = [&](int w, int h) {
        const double q = reduction(w, h);
        return QSize(std::clamp(roundHalfEven(w / q), 1, 65535), std::clamp(roundHalfEven(h / q), 1, 65535));
    };
    // The panels stand around a place for the video that the picture does not change: as wide as a
    // 16/9 picture and as high as a 4/3 one of the default definition are shown. The picture takes
    // its own size inside it, made smaller where it would not fit, so that no control moves when a
    // picture comes or goes or the format changes with it.
    const PictureDefinition wide;
    const QSize kept = shown(wide.W, wide.H).expandedTo(shown((wide.H * 4 + 1) / 3, wide.H));
    const int Z = in.zoom;
    const int Vh = kept.height();
    const int Vw = kept.width();
    const int Vt = (Vh < dec.height() && (Z == 0 || Z == 4)) ? (dec.height() - Vh) / 2 : 0;
    int Vl;
    if (Z == 1) {
        Vl = (r.screenArea.width() - Vw) / 2;
    } else {
        const int room = ins.width() + quit.width() - pct.width() - dec.width() - 2;
        Vl = Vw < room ? pct.width() + (room - Vw) / 2 : pct.width();
    }
    int insTop = Z == 1 ? r.screenArea.height() - ins.height() - 18 : Vt + Vh;
    insTop = std::max(insTop, dec.height());
    const int D = ins.width() + quit.width();
    const int M = pct.width() + Vw + dec.width();
    int insLeft, quitLeft, decLeft;
    if (D < M) {
        insLeft = (M - D) / 2;
        quitLeft = insLeft + ins.width();
        decLeft = Vl + Vw;
    } else {
        // The meters' row is the wider one: the decoding panel ends where the quit panel ends,
        // right of the video, so that the window is no wider than that row.
        insLeft = 0;
        quitLeft = ins.width();
        decLeft = std::max(Vl + Vw, D - dec.width());
    }
    if (Z == 1) {
        r.client = r.screenArea;
    } else {
        r.client = limitToArea({decLeft + dec.width() + 1, insTop + ins.height() + 1}, in, r.screenArea);
    }
    r.windowPos.setX(std::max(0, r.windowPos.x()));
    if (in.zoomItem != kZoomMaxi) r.windowPos = place(r.windowPos, r.client + (in.frame - in.client));
    r.commandes = QRect(QPoint(0, 0), pct);
    r.decodage = QRect(QPoint(decLeft, 0), dec);
    r.instruments = QRect(QPoint(insLeft, insTop), ins);
    r.quit = QRect(QPoint(quitLeft, insTop), quit);
    r.clientFirst = decLeft > in.currentDecodageLeft || insTop > in.currentInstrumentsTop;
    const int inset = roundHalfEven((r.clientFirst ? 9 : 12) / S);
    const QRect inner(Vl + inset, Vt + inset, std::max(1, Vw - 2 * inset), std::max(1, Vh - 2 * inset));
    // The picture at its own size where it fits, else as large as the place holds, its shape kept;
    // centred in the place.
    QSize picture = shown(W, H);
    const QSize room(Vw, Vh);
    if (picture.width() > room.width() || picture.height() > room.height())
        picture = picture.scaled(room, Qt::KeepAspectRatio).expandedTo({1, 1});
    const QSize video(std::max(1, inner.width() - (Vw - picture.width())),
                      std::max(1, inner.height() - (Vh - picture.height())));
    r.video = QRect(inner.left() + (inner.width() - video.width()) / 2,
                    inner.top() + (inner.height() - video.height()) / 2, video.width(), video.height());
    r.glass = QRect(Vl, Vt, Vw, Vh);
    r.videoPlace = r.glass;
    r.glassBevel = 12.0 / Vw;
    r.Vl = Vl;
    r.Vt = Vt;
    r.Vw = Vw;
    r.Vh = Vh;
    return r;
}

ZoomStep NextZoom(int zoom, int item) {
    ZoomStep s;
    if (item == kZoomAdapt) {
        s.toExpert = true;
        s.zoom = zoom;
        s.item = item;
        return s;
    }
    int z = zoom + 1;
    if (z > 4) {
        s.zoom = 0;
        s.item = kZoomX1;
        return s;
    }
    s.item = z < 4 ? kZoomMaxi : kZoomAdapt;
    if (z == 2) z = 3;
    s.zoom = z;
    return s;
}

QImage ResizeBitmap(const QImage& source, int width, std::uint32_t fillColour, int height) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0 || width <= 0 || height <= 0) return {};
    int sw, sh, ox = 0, oy = 0;
    if (source.height() > source.width()) {
        sw = width;
        sh = static_cast<int>(static_cast<long long>(width) * source.height() / source.width());
        oy = height / 2 - sh / 2;
    } else {
        sh = height;
        sw = static_cast<int>(static_cast<long long>(height) * source.width() / source.height());
        ox = width / 2 - sw / 2;
    }
    QImage out(width, height, source.format() == QImage::Format_Invalid ? QImage::Format_RGB32 : source.format());
    out.fill(QColor(fillColour & 0xFF, (fillColour >> 8) & 0xFF, (fillColour >> 16) & 0xFF));
    QPainter p(&out);
    p.drawImage(QRect(ox, oy, std::max(1, sw), std::max(1, sh)), source);
    return out;
}

}  // namespace receiver
