#include "receiver/ExpertPanel.h"

#include "common/tuning/SymbolRate.h"
#include "hwaccess/nim/NimProfile.h"

namespace receiver {

namespace {
hw::TunerKind tunerOf(hw::NimType nimState) { return hw::ProfileOf(nimState).tunerKind(); }
}  // namespace

void ExpertPanel::BandWidthForSymbolRate(std::uint32_t symbolRateKs, hw::NimType nimState) {
    TBarBandWidth->setValue(vortle::tuning::BandwidthBarPosition(symbolRateKs, nimState, TBarBandWidth->maximum()));
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: setSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: setSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: setSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: setSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
}

void ExpertPanel::getBaseBandGainOfNim(hw::NimType nimState) {
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: getSTV6110BaseBandGain(); break;
    case hw::TunerKind::STB6100: getSTB6100BaseBandGain(); break;
    case hw::TunerKind::STV6111: getSTV6111BaseBandGain(); break;
    case hw::TunerKind::STV6120: getSTV6120BaseBandGain(); break;
    case hw::TunerKind::None: break;
    }
}

}  // namespace receiver
