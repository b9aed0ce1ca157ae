/*
 * Makes three captions, the NIM and box names on the main panel and the GPIO byte on the debug
 * panel, and redraws all three on each change of the core's box part.
 */
#include "receiver/BoxIdentification.h"

#include "receiver/WidgetFactory.h"

namespace receiver {

BoxIdentification::BoxIdentification(ReceiverCore& core, QWidget* panel, QWidget* debugPanel) : core_(core) {
    NimNameTxt = makeLabel(panel, "NimNameTxt");
    MiniVortlexNameTxt = makeLabel(panel, "MiniVortlexNameTxt");
    MasterAC_GPIOtxt = makeLabel(debugPanel, "MasterAC_GPIOtxt");
    listener_ = core.box().changed.connect([this](const rx::BoxPanel& p) { draw(p); });
}

// The listener captures this, so it must be disconnected before the captions go.
BoxIdentification::~BoxIdentification() { core_.box().changed.disconnect(listener_); }

void BoxIdentification::draw(const rx::BoxPanel& p) {
    NimNameTxt->setText(QString::fromStdString(p.nimName));
    MiniVortlexNameTxt->setText(QString::fromStdString(p.boxName));
    MasterAC_GPIOtxt->setText(QString::fromStdString(p.gpioHigh));
}

}  // namespace receiver
