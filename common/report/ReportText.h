// The web report's documents and the measurement log's lines: what the report thread and the
// picture report build from the values they gathered. Free of widgets; all text is UTF-8.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

#include "common/box/BoxState.h"

namespace vortle::report {

// The station's own values, as the settings gave them and the antenna edits changed them.
struct StationValues {
    QString Version = "1010r";
    QString StationId;
    QString OmId;           // call sign
    QString ForumPassword;  // never logged nor written anywhere but into the posted report
    QString Locator;
    QString Ville;
    QString DirAntenne = "Omni";
    QString GainAntenne = "12";
    QString GainPreampli = "20";
};

struct IQPoint {
    int I = 0;
    int Q = 0;
};

// The displayed values that one pass of the report copies from the window.
struct ReportValues {
    bool WebOn = false;
    bool SaveOn = false;
    QString FreqTxt;        // the frequency edit's text
    qint64 Val1 = 0;        // its number
    QString FreqElement;    // "Freq" as decided by FreqReportText
    int SymbolRateKs = 0;
    QString BBGainTxt;
    QString Agc1Txt;        // StAGC1Unit without its last two characters
    QString RfLevelTxt;
    QString MerTxt;         // StNoise as shown
    int CnrTenths = 0;
    QString VberTxt;
    QString VitErrTxt;
    QString RsErrTxt;
    QString FecValTxt;
    QString FreqLockTxt = "0";
    QString SrLockTxt = "0";
    QString TsOkTxt = "0";
    QString CarteTuner;
    std::array<IQPoint, 16> Constellation{};
};

// "CarteTuner": the box's name as the report gives it.
QString BoxReportName(int nimType, const box::BoxModelFlags& flags);

// "Freq": the chosen preset's caption when the preset's frequency (presetValue, kHz) reads as a
// number equal to val1; otherwise the field's text and " kHz". presetIndex 0 = none chosen yet.
QString FreqReportText(int presetIndex, const QString& presetValue, const QString& presetCaption, qint64 val1,
                       const QString& freqTxt);

// The two error texts: on DVB-S2 (mode item not 0 and the demodulator not showing "DVB-S") the LDPC
// and BCH counts, otherwise the two plain counters.
struct ErrorTexts {
    QString Vit;
    QString Rs;
};
ErrorTexts ReportErrorTexts(int dvbModeItem, const QString& demodState, const QString& nbErr1, const QString& nbErr2,
                            const QString& nbErr3);

// An error text as the report carries it: "-" for the dashes of an unknown count.
QString ReportErrorText(const QString& t);

// The status report document (declaration, root "VortleReport").
QByteArray StatusReportXml(const StationValues& station, const ReportValues& v);

// The picture report's values beyond the station.
struct ImageReportValues {
    QString RcvStationId;
    QString RcvStationQth;
    QString Width;
    QString Height;
    QString Format;
    QString PidVideo;
    QString CodageVideo;
    QByteArray Jpeg;
};
QByteArray ImageReportXml(const StationValues& station, const ImageReportValues& v);

// "CodageVideo": the video codec name, "+", and at most nine characters of the audio codec name.
QString VideoCodingText(const QString& videoCodec, const QString& audioCodec);

// "Format" of the picture report from the picture mode (0 video, 1 QSL, 3 stop) and the format item.
QString PictureFormatText(int pictureMode, int rgFormat);

// Letters, digits, "-" and "_" of a text, for use in a file name.
QString FileNameToken(const QString& s);

// The measurement log's file name for a call sign at a time.
QString MeasurementLogName(const QString& omId, const QDateTime& at);

// One measurement log line, CR LF included.
QString MeasurementLogLine(const QString& omId, const QTime& at, const ReportValues& v);

// The error number of a failed post, read from the message: after "°", or else "#", the five
// characters from the second position past the marker. None when no marker or no number.
std::optional<int> ErrorNumberFromMessage(const QString& message);
// The same five characters themselves (empty when there is no marker).
QString ErrorDigitsFromMessage(const QString& message);
// The five characters from position 16 (1-based) of the message, as the picture post reads them.
QString ErrorDigitsAt16(const QString& message);
std::optional<int> NumberOf(const QString& digits);

}  // namespace vortle::report
