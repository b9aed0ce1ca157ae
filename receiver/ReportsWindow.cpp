// The window's side of the reports: the displayed values it hands the report thread, and the
// steps of the full initialisation that set the report's controls.
#include <cmath>

#include "common/report/ReportPoster.h"
#include "common/report/ReportText.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Measurement.h"
#include "receiver/Reports.h"
#include "receiver/SettingsPresets.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace {
bool green(const controls::TzLed* led) { return led->Lit() && led->LEDColor() == controls::TzLed::lctGreen; }
QString rounded(double v) { return QString::number(static_cast<long long>(std::nearbyint(v))); }
}  // namespace

vortle::report::ReportValues GatherReportValues(const ReceiverState& state, Measurement& m, Tuning& t,
                                                const rx::ExpertCore& e) {
    vortle::report::ReportValues v;
    v.FreqTxt = t.mskFrequency->text();
    v.Val1 = QString(v.FreqTxt).remove(' ').toLongLong();
    v.SymbolRateKs = static_cast<int>(state.SymbolRateKs);
    const QString agc = m.StAGC1Unit->text();
    v.Agc1Txt = agc.left(std::max<qsizetype>(0, agc.size() - 2));
    v.RfLevelTxt = rounded(m.MeterLevel1->Position());
    v.VberTxt = rounded(m.GgVber->Position());
    v.FecValTxt = m.FecTxt->text();
    v.FreqLockTxt = green(m.zLedCarrier) ? "1" : "0";
    v.SrLockTxt = green(m.zLedSync) ? "1" : "0";
    v.TsOkTxt = green(m.zLedTSdataStatus) && m.NoStreamErrors() ? "1" : "0";
    v.CarteTuner = vortle::report::BoxReportName(static_cast<int>(state.NimState), state.BoxModel);
    v.BBGainTxt = state.NimState == hw::NimType::STV0903At0xD4 ? QString("0") : QString::fromStdString(e.BaseBandGainText());
    v.MerTxt = m.MerText();
    v.CnrTenths = m.CnrTenths;
    const int mode = t.DVBmodeRg->ItemIndex();
    const vortle::report::ErrorTexts errors = m.ReportErrorTexts(mode);
    v.VitErrTxt = errors.Vit;
    v.RsErrTxt = errors.Rs;
    // No constellation sample is kept yet: the sixteen points stay at zero.
    return v;
}

vortle::report::ErrorTexts Measurement::ReportErrorTexts(int dvbModeItem) const {
    return vortle::report::ReportErrorTexts(dvbModeItem, DemodStateTxt->text(), NbErr1Txt->text(), NbErr2Txt->text(),
                                            NbErr3Txt->text());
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

void SettingsPresets::ApplyWebSwitchControls(bool on, std::optional<int> imageItem) {
    Reports& r = (*peers_.reports);
    r.WebOnOffBtn->setSwitch(on, "BoutonOrangeIn", "BoutonOrangeOut");
    if (imageItem) r.ChoixImage->setItemIndex(*imageItem);
}

void SettingsPresets::XMLClick() { (*peers_.reports).XMLClick(); }

void SettingsPresets::setVitesseCapture() { (*peers_.reports).setVitesseCapture(); }

}  // namespace receiver
