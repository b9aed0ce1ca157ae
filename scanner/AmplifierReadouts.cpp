/*
 * Builds the amplifier readouts and routes each reading from the bus back to the window. The
 * constructor lays out two rows of four register labels, and Attach records the hardware, the bus
 * and whether the NIM's profile has any amplifiers. ReadLNAregisters posts the reading as a bus
 * job, and the job hands its result to Show through ShownAfter::Later. ReadLNAregisters does
 * nothing until Attach has run with a NIM that has amplifiers.
 */
#include "scanner/AmplifierReadouts.h"

#include <QGridLayout>

#include <cstdio>

#include "scanner/ShownAfter.h"

namespace scanner {

AmplifierReadouts::AmplifierReadouts(Wiring w, QWidget* parent) : QFrame(parent), w_(std::move(w)) {
    setObjectName("PanelLNA");
    setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(2);
    g->addWidget(new QLabel("LNA1", this), 0, 0);
    g->addWidget(new QLabel("LNA2", this), 1, 0);
    for (int i = 0; i < 4; ++i) {
        // Column i gets one label per amplifier: row 0 fills VGLNA1reg and row 1 fills VGLNA2reg.
        // The labels are named "VGLNA<row+1>reg<i>", so for example "VGLNA2reg3" is the last label
        // of the second row.
        for (auto [row, regs] : {std::pair{0, &VGLNA1reg}, std::pair{1, &VGLNA2reg}}) {
            auto* l = new QLabel("$00", this);
            l->setObjectName(QString("VGLNA%1reg%2").arg(row + 1).arg(i));
            (*regs)[static_cast<std::size_t>(i)] = l;
            g->addWidget(l, row, i + 1);
        }
    }
    // The overload mark is parented to the given parent, not to this frame, so the window places
    // it outside the panel.
    LNAoverload = new QLabel("LNA overload", parent);
    LNAoverload->setObjectName("LNAoverload");
    LNAoverload->setStyleSheet("color: red; font-weight: bold;");
    LNAoverload->hide();
}

void AmplifierReadouts::Attach(vortle::box::BoxHardware& hw, hw::NimType nim, vortle::BusWorker* bus) {
    hw_ = &hw;
    bus_ = bus;
    amplifiers_ = hw::ProfileOf(nim).amplifierCount > 0;
}

vortle::rx::LnaParams AmplifierReadouts::Params() const {
    vortle::rx::LnaParams p;
    p.debug = w_.debugShown && w_.debugShown();
    p.rfInput = w_.scanInput ? w_.scanInput() : 0;
    return p;
}

void AmplifierReadouts::ReadLNAregisters() {
    if (!hw_ || !amplifiers_) return;
    // The hardware pointer and Params are captured when the job is posted. The debug view and scan
    // input in force at that moment decide the reading, not those in force when it runs.
    PostShown(bus_, kAmplifierReadJob, [this, hw = hw_, p = Params()] {
        const vortle::rx::LnaReading r = vortle::rx::ReadLna(hw->tuners, p);
        ShownAfter::Later([this, r] { Show(r); });
    });
}

void AmplifierReadouts::Show(const vortle::rx::LnaReading& r) {
    // The registers are shown only when the reading was asked with the debug view.
    if (r.asked.debug) {
        auto show = [this](const std::optional<std::array<std::uint8_t, 4>>& regs, std::array<QLabel*, 4>& labels,
                           const char* missing) {
            if (!regs) {
                if (w_.logPrograms) w_.logPrograms(missing);
                return;
            }
            for (std::size_t i = 0; i < 4; ++i) labels[i]->setText(QString::asprintf("$%.2x", (*regs)[i]));
        };
        show(r.lna1, VGLNA1reg, "LNA1 register not found ");
        show(r.lna2, VGLNA2reg, "LNA2 register not found ");
    }
    if (!r.gainRead) return;
    if (!r.gainDb) {
        if (w_.showGain) w_.showGain("?? dB");
        return;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.1f dB", *r.gainDb);
    if (w_.showGain) w_.showGain(b);
    // For example, 0.8 dB shows the mark, while 1.0 dB hides it.
    LNAoverload->setVisible(*r.gainDb < 1.0);
}

}  // namespace scanner
