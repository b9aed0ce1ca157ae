// The constellation's choices (mode, point of measure, averaging speed) written to the
// demodulator and shown as the chip has them, and the range of the I/Q power scope.
#include <QSignalBlocker>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "receiver/Measurement.h"

namespace receiver {

namespace {

// A group shows the item the chip reports without running its handler; a value that is none of
// its items leaves no item checked.
void showItem(controls::TRadioGroup* group, int item) {
    const QSignalBlocker quiet(group);
    group->setItemIndex(item >= 0 && item < group->Items().size() ? item : -1);
}

}  // namespace

void Measurement::SetConstellModeAndPointOfMeasure() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    int mode = RgConstellMode->ItemIndex();
    int point = RgPointMeasure->ItemIndex();
    // A group with no item checked (the chip had a value the group does not list) keeps the
    // chip's own field.
    bool written = false;
    if (mode < 0 || point < 0) {
        std::uint8_t chipMode = 0, chipPoint = 0;
        if (hw::GetIQConst(hw->demod, chipMode, chipPoint, path())) {
            if (mode < 0) mode = chipMode;
            if (point < 0) point = chipPoint;
        }
    }
    if (mode >= 0 && point >= 0)
        written = hw::SetIQConst(hw->demod, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(point), path());
    if (!written) log("problem changing constell mode or point of measure");
    AfficheConstellModeAndPointOfMeasure();
}

void Measurement::AfficheConstellModeAndPointOfMeasure() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    std::uint8_t mode = 0, point = 0;
    if (!hw::GetIQConst(hw->demod, mode, point, path())) return;
    showItem(RgConstellMode, mode);
    showItem(RgPointMeasure, point);
}

void Measurement::SetConstellSpeed() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    const int item = RgNOSspeed->ItemIndex();
    if (item < 0 || !hw::SetNOSCFG(hw->demod, static_cast<std::uint8_t>(item), path()))
        log("problem changing constell speed");
    AfficheConstellSpeed();
}

void Measurement::AfficheConstellSpeed() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    std::uint8_t value = 0;
    if (!hw::GetNOSCFG(hw->demod, value, path())) return;
    showItem(RgNOSspeed, value & 7);
}

void Measurement::setOscilloScale() {
    if (CBoxOscilloScale->Checked()) {
        zScope1->setMax(128);
        zScope1->setGridYstep(13);
    } else {
        zScope1->setMax(256);
        zScope1->setGridYstep(25);
    }
}

}  // namespace receiver
