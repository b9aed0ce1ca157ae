#include "receiver/ExpertPanel.h"

#include "common/tuning/SymbolRate.h"
#include "hwaccess/nim/NimProfile.h"

namespace receiver {

namespace {
hw::TunerKind tunerOf(int nimState) {
    const auto type = hw::NimTypeFromNumber(nimState);
    return type ? hw::ProfileOf(*type).tunerKind() : hw::TunerKind::None;
}
}  // namespace

void ExpertPanel::BandWidthForSymbolRate(std::uint32_t symbolRateKs, int nimState) {
    TBarBandWidth->setValue(vortle::tuning::BandwidthBarPosition(symbolRateKs, nimState, TBarBandWidth->maximum()));
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: setSTV6110BandWidth(); break;
    case hw::TunerKind::STB6100: setSTB6100BandWidth(); break;
    case hw::TunerKind::STV6111: setSTV6111BandWidth(); break;
    case hw::TunerKind::STV6120: setSTV6120BandWidth(); break;
    case hw::TunerKind::None: break;
    }
}

void ExpertPanel::getBaseBandGainOfNim(int nimState) {
    switch (tunerOf(nimState)) {
    case hw::TunerKind::STV6110: getSTV6110BaseBandGain(); break;
    case hw::TunerKind::STB6100: getSTB6100BaseBandGain(); break;
    case hw::TunerKind::STV6111: getSTV6111BaseBandGain(); break;
    case hw::TunerKind::STV6120: getSTV6120BaseBandGain(); break;
    case hw::TunerKind::None: break;
    }
}

}  // namespace receiver
