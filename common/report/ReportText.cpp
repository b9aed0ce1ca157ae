/*
 * Builds the texts that the web report and the measurement log carry from gathered values. These
 * are the box name, the frequency and error texts, the two XML documents written by
 * QXmlStreamWriter into a byte array, and the log's file name and comma-separated lines. It also
 * reads the error number back from a failed post's message. No function keeps state between calls.
 * Both XML builders start with startDocument, which turns auto-formatting off and opens the
 * VortleReport root that each builder closes at its end.
 */
#include "common/report/ReportText.h"

#include <QXmlStreamWriter>

#include "hwaccess/nim/NimProfile.h"

namespace vortle::report {

QString BoxReportName(int nimType, const box::BoxModelFlags& f) {
    // The single-path NIMs (and none) came on the first box.
    const std::optional<hw::NimType> type = hw::NimTypeFromNumber(nimType);
    // A number that NimTypeFromNumber does not know falls through to the flags, which are tested
    // in order so the first set one wins: Pro2 over Pro, Pro over Express.
    if (type && !hw::ProfileOf(*type).dualPath) return "MiniVortlexV1-1";
    if (f.Pro2) return "MiniVortlexPro2-1";
    if (f.Pro) return "MiniVortlexPro1-1";
    if (f.Express) return "MiniVortlexX-1";
    if (f.S) return "MiniVortlexS-1";
    if (f.V2Class || f.Plain) return "MiniVortlex-1";
    return "MiniVortlex?-1";
}

std::optional<int> NumberOf(const QString& digits) {
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString FreqReportText(int presetIndex, const QString& presetValue, const QString& presetCaption, qint64 val1,
                       const QString& freqTxt) {
    if (presetIndex >= 1) {
        bool ok = false;
        const qint64 f = presetValue.trimmed().toLongLong(&ok);
        // For example, preset value "10491500" with val1 10491500 gives the caption. Any other
        // number, or a text that is not a number, gives freqTxt followed by " kHz".
        if (ok && f == val1) return presetCaption;
    }
    return freqTxt + " kHz";
}

ErrorTexts ReportErrorTexts(int dvbModeItem, const QString& demodState, const QString& nbErr1, const QString& nbErr2,
                            const QString& nbErr3) {
    // DVB-S2 gives Vit "LDPC_" + nbErr3 and Rs "BCH_" + nbErr1, so nbErr2 goes unused there. Mode
    // item 0, or a demodulator showing "DVB-S", gives the plain counters.
    if (dvbModeItem != 0 && demodState != "DVB-S") return {"LDPC_" + nbErr3, "BCH_" + nbErr1};
    return {nbErr1, nbErr2};
}

// Only the exact eight-dash text is replaced. Any other text, even shorter dashes, passes through
// as it is.
QString ReportErrorText(const QString& t) { return t == "--------" ? QString("-") : t; }

namespace {

void textElement(QXmlStreamWriter& w, const char* name, const QString& text) { w.writeTextElement(name, text); }

void startDocument(QXmlStreamWriter& w) {
    w.setAutoFormatting(false);
    // The declaration is written as a processing instruction so that it carries standalone="yes".
    w.writeProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
    w.writeStartElement("VortleReport");
}

}  // namespace

QByteArray StatusReportXml(const StationValues& s, const ReportValues& v) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startDocument(w);
    textElement(w, "TuvortleVersion", s.Version);
    textElement(w, "Station_ID", s.StationId);
    textElement(w, "OM_ID", s.OmId);
    textElement(w, "ForumPassword", s.ForumPassword);
    textElement(w, "Locator", s.Locator);
    textElement(w, "Ville", s.Ville);
    textElement(w, "CarteTuner", v.CarteTuner);
    textElement(w, "DirAntenne", s.DirAntenne);
    textElement(w, "GainAntenne", s.GainAntenne);
    textElement(w, "GainPreampli", s.GainPreampli);
    textElement(w, "Freq", v.FreqElement);
    textElement(w, "SR", QString::number(v.SymbolRateKs) + " kS");
    textElement(w, "BBgain", v.BBGainTxt);
    textElement(w, "AGC1", v.Agc1Txt);
    textElement(w, "RFLevel", v.RfLevelTxt);
    w.writeStartElement("Constellations");
    for (const IQPoint& p : v.Constellation) {
        w.writeEmptyElement("IQPos");
        // C++ division truncates toward zero, as the report's div does.
        w.writeAttribute("I", QString::number(p.I * 3 / 4));
        w.writeAttribute("Q", QString::number(p.Q * 3 / 4));
    }
    w.writeEndElement();
    textElement(w, "MER", v.MerTxt);
    textElement(w, "VBER", v.VberTxt);
    textElement(w, "VitErr", ReportErrorText(v.VitErrTxt));
    textElement(w, "RSErr", ReportErrorText(v.RsErrTxt));
    w.writeEmptyElement("Status");
    w.writeAttribute("FreqLock", v.FreqLockTxt);
    w.writeAttribute("SRLock", v.SrLockTxt);
    w.writeAttribute("Fec", v.FecValTxt);
    w.writeAttribute("TS_OK", v.TsOkTxt);
    // Closes the VortleReport root opened by startDocument.
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray ImageReportXml(const StationValues& s, const ImageReportValues& v) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startDocument(w);
    textElement(w, "Station_ID", s.StationId);
    textElement(w, "OM_ID", s.OmId);
    textElement(w, "ForumPassword", s.ForumPassword);
    textElement(w, "RcvStationID", v.RcvStationId);
    textElement(w, "RcvStationQTH", v.RcvStationQth);
    w.writeStartElement("Image");
    textElement(w, "Width", v.Width);
    textElement(w, "Height", v.Height);
    textElement(w, "Format", v.Format);
    textElement(w, "PidVideo", v.PidVideo);
    textElement(w, "CodageVideo", v.CodageVideo);
    w.writeStartElement("Data");
    // Base64 holds no "]]>", so one section carries it whole.
    w.writeCDATA(QString::fromLatin1(v.Jpeg.toBase64()));
    // These three calls close Data, then Image, then the VortleReport root.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString VideoCodingText(const QString& videoCodec, const QString& audioCodec) {
    // An audio name longer than nine characters is cut to its first nine. A shorter one is kept
    // whole.
    return videoCodec + "+" + audioCodec.left(9);
}

QString PictureFormatText(int pictureMode, int rgFormat) {
    if (pictureMode == 1) return "16:9";
    // QSL mode is always "16:9". Video mode follows the format item, with only item 0 giving
    // "4:3". Stop mode or any other number gives an empty text.
    if (pictureMode == 0) return rgFormat == 0 ? "4:3" : "16:9";
    return "";
}

QString FileNameToken(const QString& s) {
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Only ASCII letters and digits pass, so accented letters are dropped: "A-É1" gives "A-1".
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_')
            out += c;
    }
    return out;
}

QString MeasurementLogName(const QString& omId, const QDateTime& at) {
    // The quoted letters are literal, so 14:07:09 becomes "14h07mn09s". The call sign is filtered
    // by FileNameToken first.
    return FileNameToken(omId) + "_VortleData_" + at.toString("dd_MM_yyyy") + "_" + at.toString("HH'h'mm'mn'ss's'") +
           ".txt";
}

QString MeasurementLogLine(const QString& omId, const QTime& at, const ReportValues& v) {
    // Takes the seventh to ninth characters of the FEC text; a shorter text gives fewer characters
    // or an empty field.
    const QString rate = v.FecValTxt.mid(6, 3);
    QStringList f{omId,
                  at.toString("HH:mm:ss:zzz"),
                  v.RfLevelTxt,
                  QString::number(v.CnrTenths),
                  v.VberTxt,
                  ReportErrorText(v.VitErrTxt),
                  ReportErrorText(v.RsErrTxt),
                  v.FreqLockTxt,
                  v.SrLockTxt,
                  rate,
                  v.TsOkTxt};
    return f.join(',') + "\r\n";
}

QString ErrorDigitsFromMessage(const QString& message) {
    qsizetype p = message.indexOf(QChar(0x00B0));
    if (p < 0) p = message.indexOf('#');
    if (p < 0) return {};
    // In "Socket Error # 11001", position p + 1 is the space after '#', so p + 2 starts "11001". A
    // "°" anywhere wins over '#'.
    return message.mid(p + 2, 5);
}

std::optional<int> ErrorNumberFromMessage(const QString& message) {
    const QString d = ErrorDigitsFromMessage(message);
    if (d.isEmpty()) return std::nullopt;
    // Yields a value only when all five characters read as an integer: "11001" gives 11001.
    return NumberOf(d);
}

// Position 15 counted from 0 is the first digit in "Socket Error # 11001", so the call returns
// "11001".
QString ErrorDigitsAt16(const QString& message) { return message.mid(15, 5); }

}  // namespace vortle::report
