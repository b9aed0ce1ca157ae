#include "receiver/StreamRate.h"

#include <cmath>
#include <cstdio>

#include "receiver/ReceiverHardware.h"
#include "receiver/Core.h"

namespace receiver {

namespace {

constexpr int kDemodItem = 3;
constexpr int kPacketRateItem = 15;

void SetItem(controls::TRadioGroup* g, int item) {
    if (g) g->setItemIndex(item);
}
void SetEnabled(QWidget* w, bool on) {
    if (w) w->setEnabled(on);
}

}  // namespace

std::string FormatRateNumber(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s(buf);
    // A negative value that rounds to zero is written as zero.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s = s.substr(1);
    const std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::size_t intEnd = s.find('.');
    if (intEnd == std::string::npos) intEnd = s.size();
    // Thousands separators in the whole part.
    std::string out = s.substr(0, start);
    for (std::size_t i = start; i < intEnd; ++i) {
        if (i > start && (intEnd - i) % 3 == 0) out += ',';
        out += s[i];
    }
    out += s.substr(intEnd);
    return out;
}

StreamRate::StreamRate(StreamRateContext context, QWidget* panel) : ctx_(std::move(context)) {
    TSdisplayModeRg = makeRadio(panel, "TSdisplayModeRg", {"16USB", "8USB", "2USB", "Demod"});
    TSdisplayModeRg->setCaption("TS from");
    TSdisplayModeRg->setItemIndex(0);
    TSbitrateTxt = makeLabel(panel, "TSbitrateTxt", "- - - - - - - - kb/s");
    ComputedTSBitrateTxt = makeLabel(panel, "ComputedTSBitrateTxt", "- - - - - - - - kb/s");
    zScopeTSbitrate = named(new controls::TzScope(panel), "zScopeTSbitrate");
    zGradBtn1 = makeButton(panel, "zGradBtn1", "read P. bitrate");
    QObject::connect(TSdisplayModeRg, &controls::TRadioGroup::OnClick, [this] { TSdisplayModeRgClick(); });
    QObject::connect(zGradBtn1, &controls::TzGradBtn::OnClick, [this] { TmrfaitMesureTSrateTimer(); });
    if (ctx_.measureTimer) QObject::connect(ctx_.measureTimer, &QTimer::timeout, [this] { TmrfaitMesureTSrateTimer(); });
}

double StreamRate::ComputedTSBitrate(std::uint16_t SR, std::uint8_t DVBmode_Type, bool Shortframe,
                                     std::string_view FECcode, std::uint8_t ModulNbBits, bool pilots) {
    vortle::MemoLog debug;
    if (ctx_.debugShown && ctx_.debugShown()) debug = [this](const std::string& line) { ctx_.log(line); };
    const double rate = calc_.ComputedTSBitrate(SR, DVBmode_Type, Shortframe, FECcode, ModulNbBits, pilots, debug);
    ComputedTSBitrateTxt->setText(QString::fromStdString(FormatRateNumber(rate, 3) + "kb/s"));
    return rate;
}

void StreamRate::TSdisplayModeRgClick() {
    auto* groupS = counters_.ErrTypeGroupDVBS;
    auto* groupS2 = counters_.ErrTypeGroupDVBS2;
    auto* events = counters_.NbrOfEventGrp;
    auto* error1 = counters_.Error1Text;
    if (TSdisplayModeRg->ItemIndex() == kDemodItem) {
        SetItem(groupS, kPacketRateItem);
        SetItem(groupS2, kPacketRateItem);
        SetItem(events, 7);
        if (ctx_.measureTimer && !ctx_.measureTimer->isActive()) ctx_.measureTimer->start();
        if (error1) error1->hide();
        if (auto* nb = counters_.NbErr1Txt) nb->setText("--------");
        SetEnabled(groupS, false);
        SetEnabled(groupS2, false);
        SetEnabled(events, false);
        return;
    }
    SetEnabled(groupS, true);
    SetEnabled(groupS2, true);
    SetEnabled(events, true);
    if (ctx_.measureTimer) ctx_.measureTimer->stop();
    auto* state = counters_.DemodStateTxt;
    auto* mode = counters_.DVBmodeRg;
    if ((state && state->text() == "DVB-S2") || (mode && mode->ItemIndex() == 1)) {
        SetItem(groupS2, 2);
        SetItem(events, 1);
    } else {
        SetItem(groupS, 1);
        SetItem(events, 0);
    }
    if (error1) error1->show();
}

void StreamRate::TmrfaitMesureTSrateTimer() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw) return;
    auto* lowSR = counters_.LowSRcheck;
    const bool low = lowSR && lowSR->Checked();
    const std::optional<std::uint32_t> count = vortle::stream::ReadDemodPacketCount(hw->demod, low);
    if (!count) return;
    // The packet counter counts packets only while the DVB-S2 counter choice is "packet bitrate".
    auto* groupS2 = counters_.ErrTypeGroupDVBS2;
    if (groupS2 && groupS2->ItemIndex() != kPacketRateItem) return;
    const double packetRate = vortle::stream::PacketRateFromCount(*count, low);
    if (TSdisplayModeRg->ItemIndex() != kDemodItem) return;
    const std::optional<double> bitrate = vortle::stream::MeasuredTSBitrate(packetRate, ctx_.state.ExpectedTSBitrate);
    if (!bitrate) return;
    TsBitrateFromDemod = *bitrate;
    zScopeTSbitrate->setChannel1(static_cast<int>(std::nearbyint(*bitrate)));
    TSbitrateTxt->setText(QString::fromStdString(FormatRateNumber(*bitrate, 3) + "kb/s"));
}

}  // namespace receiver
