// The receiver window's geometry as a pure function: panel sizes, screen areas, zoom state and
// picture definition in; the rectangles of the panels and the video, the client size and the
// window's place out. The window applies the result.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace receiver {

// Zoom state: 0 = "x1", 1 = "maxi" with the video alone, 3 = "maxi" with the panels, 4 = "adapt".
enum ZoomItem { kZoomAdapt = 0, kZoomX1 = 1, kZoomMaxi = 2 };

struct PictureDefinition {
    int W = 960;
    int H = 540;
};

// formatItem: RgFormat's item ("4/3", "16/9", "1/1", "auto"); widthText and heightText: the
// received picture's size as shown.
PictureDefinition getHVdefinition(int formatItem, const QString& widthText, const QString& heightText);

// The monitor that holds most of the window (the nearest one when it lies on none). Index into
// monitors; -1 when there is none.
int MonitorHoldingMost(const QRect& window, const std::vector<QRect>& monitors);

// A window of that frame size at that recorded position, moved the least so that all of it lies on
// the monitor holding most of it (a window larger than the monitor at its top-left corner).
QPoint ClampOntoMonitor(QPoint position, QSize frameSize, const std::vector<QRect>& monitors);

struct LayoutInput {
    // Panel sizes (as designed).
    QSize commandes, reglages, decodage, instruments, quit;
    // Current geometry of the window: client size, frame size (outer), and the current left of
    // PanelDecodage and top of PanelInstruments (to tell a growing window from a shrinking one).
    QSize client;
    QSize frame;
    int currentDecodageLeft = 0;
    int currentInstrumentsTop = 0;
    // Outer window rectangle on the desktop, the recorded position and the monitors' areas.
    QRect window;
    QPoint recorded;
    std::vector<QRect> monitors;
    // The screen area in force (height and width), as the full initialisation or "maxi" set it.
    QSize screenArea;
    bool expert = false;
    int zoom = 0;      // Z
    int zoomItem = 1;  // RgAffichage item
    PictureDefinition picture;
    bool playerChosen = false;
};

struct LayoutResult {
    double S = 1.0;
    QPoint windowPos;
    QSize client;
    QSize screenArea;
    bool frameless = false;
    bool panelsShown = true;      // PanelCommandesTuner, PanelDecodage, PanelInstruments, PanelQuit
    bool reglagesShown = false;   // PanelReglages and TracePanel
    bool clientFirst = false;     // set the client size before the panels move
    QRect commandes, reglages, decodage, instruments, quit;
    QRect video;                  // pnlVideo, or Panel_video when the player is chosen
    QRect glass;                  // VideoGlassPanel
    // The place kept for the video, its glass included, whatever the picture's shape or size: in
    // the expert layout the whole spot the small picture is fitted in, in the video layouts the
    // room a 16/9 and a 4/3 picture of the default definition take. The glass covers it; what lies
    // over the video (the QO-100 panel) stays within it.
    QRect videoPlace;
    double glassBevel = 0.02;
    int Vw = 0, Vh = 0, Vt = 0, Vl = 0;  // the place's size and corner
};

// The layout of the window (expert or video layout).
LayoutResult ComputeLayout(const LayoutInput& in);

// One step of the zoom cycle outside the expert layout: the new Z and the RgAffichage item.
// Returns false when the step switches the expert layout on (from "adapt").
struct ZoomStep {
    bool toExpert = false;
    int zoom = 0;
    int item = kZoomX1;
};
ZoomStep NextZoom(int zoom, int item);

// Letterbox resize: the source scaled keeping its aspect, centred on a target of that size over
// the fill colour (0x00BBGGRR). A null or empty source gives a null image.
QImage ResizeBitmap(const QImage& source, int width, std::uint32_t fillColour, int height);

}  // namespace receiver
