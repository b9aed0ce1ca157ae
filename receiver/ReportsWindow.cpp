// The window's side of the reports: the displayed values it hands the report thread, and the
// steps of the full initialisation that set the report's controls.
#include <cmath>

#include "common/report/ReportPoster.h"
#include "common/report/ReportText.h"
#include "receiver/Reports.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace {
bool green(const rx::StatusLamp& l) { return l.lit && l.green; }
QString rounded(double v) { return QString::number(static_cast<long long>(std::nearbyint(v))); }
QString q(const std::string& s) { return QString::fromStdString(s); }
// The RF level meter's bottom: what it shows when nothing was measured.
constexpr double kLevelMeterBottom = -100;
}  // namespace

vortle::report::ReportValues GatherReportValues(ReceiverCore& core) {
    const ReceiverState& state = core.state();
    const rx::MeasurementSnapshot& s = core.measurement().snapshot();
    const rx::TuningPanel& tuning = core.tuning().panel();
    const int dvbModeItem = tuning.dvbMode;
    vortle::report::ReportValues v;
    v.FreqTxt = QString::fromStdString(tuning.frequencyText);
    v.Val1 = QString(v.FreqTxt).remove(' ').toLongLong();
    v.SymbolRateKs = static_cast<int>(state.SymbolRateKs);
    // The AGC1 read-out without its last two digits.
    const QString agc = q(s.agc1);
    v.Agc1Txt = agc.left(std::max<qsizetype>(0, agc.size() - 2));
    v.RfLevelTxt = rounded(s.levelMeter.position.value_or(kLevelMeterBottom));
    v.VberTxt = rounded(s.vberGauge.position.value_or(0));
    v.FecValTxt = q(s.codeRate);
    v.FreqLockTxt = green(s.carrierLamp) ? "1" : "0";
    v.SrLockTxt = green(s.syncLamp) ? "1" : "0";
    v.TsOkTxt = green(s.streamDataLamp) && core.measurement().NoStreamErrors() ? "1" : "0";
    v.CarteTuner = vortle::report::BoxReportName(static_cast<int>(state.NimState), state.BoxModel);
    v.BBGainTxt = hw::ProfileOf(state.NimState).reportsBaseBandGain ? q(core.expert().BaseBandGainText()) : QString("0");
    v.MerTxt = q(s.cn);
    v.CnrTenths = s.cnrTenths;
    const vortle::report::ErrorTexts errors =
        vortle::report::ReportErrorTexts(dvbModeItem, q(s.demodState), q(s.errorCounts[0].text),
                                         q(s.errorCounts[1].text), q(s.errorCounts[2].text));
    v.VitErrTxt = errors.Vit;
    v.RsErrTxt = errors.Rs;
    return v;
}

void SettingsPresets::ResetWebReportCounters() {
    Reports& r = (*peers_.reports);
    r.station().Version = "1010r";
    r.failures().store(0);
    r.NbWebErrTxt->setText("0");
}

void SettingsPresets::ShowStationFields(const vortle::settings::ReceiverSettings& s) {
    Reports& r = (*peers_.reports);
    vortle::report::StationValues& st = r.station();
    st.StationId = QString::fromStdString(s.stationId);
    st.OmId = QString::fromStdString(s.callSign);
    st.ForumPassword = QString::fromStdString(s.forumPassword);
    st.Locator = QString::fromStdString(s.locator);
    st.Ville = QString::fromStdString(s.ville);
    r.Station_IDTxt->setText(st.StationId);
    r.LocatorTxt->setText(st.Locator);
    r.VilleTxt->setText(st.Ville);
    // The edits' change handlers copy their texts into the station values.
    r.DirAntenne->setText(QString::fromStdString(s.antennaDirection));
    r.GainAntenne->setText(QString::fromStdString(s.antennaGain));
    r.GainPreampli->setText(QString::fromStdString(s.preampGain));
    r.DirAntenneChange();
    r.GainAntenneChange();
    r.GainPreampliChange();
    // The monitoring service's host, "name" or "name:port"; none is built in.
    const vortle::report::ReportHost h = vortle::report::ParseReportHost(QString::fromStdString(Setting("ReportHost")));
    r.SetReportHost(h.Host, h.Port);
}

void SettingsPresets::XMLClick() { (*peers_.reports).XMLClick(); }

void SettingsPresets::setVitesseCapture() { (*peers_.reports).setVitesseCapture(); }

}  // namespace receiver
