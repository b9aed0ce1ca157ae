// The amplifiers of the FTS-4334 NIM (type 6) as the scanner's window shows them: the four
// registers of each (with the debug view) and the gain of the one in front of the scan path's
// input, with the overload mark below 1 dB. The reading is made where the bus is (the bus thread
// while it runs), what it shows here.
#pragma once

#include <QFrame>
#include <QLabel>

#include <array>
#include <functional>
#include <string>

#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/MeasurementTickReading.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

class AmplifierReadouts : public QFrame {
    Q_OBJECT
public:
    struct Wiring {
        std::function<bool()> debugShown;                     // PanelDebug visible
        std::function<int()> scanInput;                       // the item of scanFplugChoiceRg
        std::function<void(const std::string&)> showGain;     // LNAgainTxt
        std::function<void(const std::string&)> logPrograms;  // Memo1
    };
    explicit AmplifierReadouts(Wiring w, QWidget* parent = nullptr);

    // The box's amplifiers and the bus their readings go to (null: read at once, here).
    void Attach(vortle::box::BoxHardware& hw, hw::NimType nim, vortle::BusWorker* bus);
    bool HasAmplifiers() const { return amplifiers_; }

    // ReadLNAregisters: on the NIM with amplifiers, their registers (with the debug view) and the
    // gain of the one the scan path's input goes through.
    void ReadLNAregisters();
    // What a reading shows: the registers as "$%.2x" ("LNA1 register not found " or "LNA2 ..." in
    // the programs' memo for an amplifier that did not answer), the gain as "%.1f dB" ("?? dB"
    // when it could not be read) and the overload mark while it is below 1.0 dB.
    void Show(const vortle::rx::LnaReading& r);
    // The reading's parameters now.
    vortle::rx::LnaParams Params() const;

    static constexpr vortle::BusWorker::Kind kAmplifierReadJob = 9;

    std::array<QLabel*, 4> VGLNA1reg{}, VGLNA2reg{};
    // Shown on the window (not in this panel) while the gain is below 1 dB.
    QLabel* LNAoverload = nullptr;

private:
    Wiring w_;
    vortle::box::BoxHardware* hw_ = nullptr;
    vortle::BusWorker* bus_ = nullptr;
    bool amplifiers_ = false;
};

}  // namespace scanner
