/*
 * Tests the report text builders and the report pass. Covered are StatusReportXml's element order
 * and texts and the constellation scaling, and the box, frequency and error-text choices. Also
 * covered are the measurement log's name and line, MeasurementLog's file handling, WebReportCycle
 * with a stubbed post, and ImageReportXml. The XML is checked by reading it back with
 * QXmlStreamReader into Parsed, so escaping is tested by the round trip.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "common/report/ReportText.h"
#include "common/report/WebReport.h"

using namespace vortle::report;

namespace {

// The password holds '<' and '&' to exercise escaping, and Ville holds a non-ASCII letter to
// exercise UTF-8.
StationValues station() {
    StationValues s;
    s.StationId = "42";
    s.OmId = "F1ABC";
    s.ForumPassword = "se<cr>et&";
    s.Locator = "JN18";
    s.Ville = "Orl\u00e9ans";
    return s;
}

// Point n gets I = n*10-75 and Q = -(n*7)+1, so point 0 is (-75, 1) and point 15 is (75, -104).
ReportValues values() {
    ReportValues v;
    v.FreqElement = "437Mhz";
    v.SymbolRateKs = 333;
    v.BBGainTxt = "7";
    v.Agc1Txt = "1234";
    v.RfLevelTxt = "-61";
    v.MerTxt = "8.3 dB";
    v.CnrTenths = 83;
    v.VberTxt = "12";
    v.VitErrTxt = "LDPC_3";
    v.RsErrTxt = "--------";
    v.FecValTxt = "DVB-S2 QPSK 3/4";
    v.FreqLockTxt = "1";
    v.SrLockTxt = "1";
    v.TsOkTxt = "0";
    v.CarteTuner = "MiniVortlex-1";
    for (int n = 0; n < 16; ++n) v.Constellation[static_cast<size_t>(n)] = {n * 10 - 75, -(n * 7) + 1};
    return v;
}

// Element names in document order, and each element's text or attributes.
struct Parsed {
    // Every start element in document order, repeats included.
    QStringList names;
    // Text is keyed by the most recently started element name. Text of repeated names, or text
    // after a child closes, is appended to that key.
    QMap<QString, QString> text;
    // The attributes of each IQPos, in order.
    QList<QXmlStreamAttributes> iq;
    QXmlStreamAttributes status;
    // Holds "version encoding" from the XML declaration.
    QString declaration;
};

Parsed parse(const QByteArray& xml) {
    Parsed p;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartDocument()) p.declaration = r.documentVersion().toString() + " " + r.documentEncoding().toString();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            p.names << n;
            if (n == "IQPos") p.iq << r.attributes();
            if (n == "Status") p.status = r.attributes();
        }
        if (r.isCharacters() && !p.names.isEmpty()) p.text[p.names.last()] += r.text().toString();
    }
    // EXPECT inside the helper makes a malformed document fail the calling test.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return p;
}

}  // namespace

TEST(StatusReport, ElementsInOrderWithTheirTexts) {
    const QByteArray xml = StatusReportXml(station(), values());
    // The declaration is followed directly by the root, with no whitespace between.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><VortleReport>"));
    const Parsed p = parse(xml);
    QStringList expected{"VortleReport", "TuvortleVersion", "Station_ID", "OM_ID", "ForumPassword", "Locator",
                         "Ville", "CarteTuner", "DirAntenne", "GainAntenne", "GainPreampli", "Freq", "SR", "BBgain",
                         "AGC1", "RFLevel", "Constellations"};
    // Sixteen IQPos elements follow Constellations.
    for (int n = 0; n < 16; ++n) expected << "IQPos";
    expected << "MER" << "VBER" << "VitErr" << "RSErr" << "Status";
    EXPECT_EQ(p.names, expected);
    EXPECT_EQ(p.text["TuvortleVersion"], QString("1010r"));
    EXPECT_EQ(p.text["ForumPassword"], QString("se<cr>et&"));  // escaped on the way, whole on reading
    EXPECT_FALSE(xml.contains("se<cr>"));
    EXPECT_EQ(p.text["Ville"], QString("Orl\u00e9ans"));
    EXPECT_EQ(p.text["DirAntenne"], QString("Omni"));
    EXPECT_EQ(p.text["SR"], QString("333 kS"));
    EXPECT_EQ(p.text["MER"], QString("8.3 dB"));
    EXPECT_EQ(p.text["VitErr"], QString("LDPC_3"));
    // The RS text "--------" is reported as "-".
    EXPECT_EQ(p.text["RSErr"], QString("-"));
    // Attribute order is checked by index, so FreqLock, SRLock, Fec and TS_OK must be written in
    // that order.
    ASSERT_EQ(p.status.size(), 4);
    EXPECT_EQ(p.status[0].name().toString(), QString("FreqLock"));
    EXPECT_EQ(p.status[1].name().toString(), QString("SRLock"));
    EXPECT_EQ(p.status[2].name().toString(), QString("Fec"));
    EXPECT_EQ(p.status[3].name().toString(), QString("TS_OK"));
    EXPECT_EQ(p.status.value("Fec").toString(), QString("DVB-S2 QPSK 3/4"));
}

TEST(StatusReport, ConstellationPointsAreThreeQuartersTruncatedTowardZero) {
    const Parsed p = parse(StatusReportXml(station(), values()));
    // ASSERT keeps iq[15] from being read when fewer points came back.
    ASSERT_EQ(p.iq.size(), 16);
    // point 0: I = -75 -> -56 (not -57), Q = 1 -> 0; point 15: I = 75 -> 56, Q = -104 -> -78.
    EXPECT_EQ(p.iq[0].value("I").toString(), QString("-56"));
    EXPECT_EQ(p.iq[0].value("Q").toString(), QString("0"));
    EXPECT_EQ(p.iq[15].value("I").toString(), QString("56"));
    EXPECT_EQ(p.iq[15].value("Q").toString(), QString("-78"));
    EXPECT_EQ(p.iq[3].value("I").toString(), QString("-33"));  // -45 * 3 = -135 -> -33
}

TEST(StatusReport, DecisionsOfTheGatheredValues) {
    vortle::box::BoxModelFlags none, pro, both, plain, s;
    pro.Pro = true;
    both.Pro = true;
    both.Pro2 = true;
    plain.Plain = true;
    s.S = true;
    // With 3 the name is V1 even with both Pro flags set. For 5, 6 and 7 the flags choose the
    // name, and with no flag set a '?' stands in the name.
    EXPECT_EQ(BoxReportName(3, both), QString("MiniVortlexV1-1"));
    EXPECT_EQ(BoxReportName(5, both), QString("MiniVortlexPro2-1"));
    EXPECT_EQ(BoxReportName(6, pro), QString("MiniVortlexPro1-1"));
    EXPECT_EQ(BoxReportName(7, s), QString("MiniVortlexS-1"));
    EXPECT_EQ(BoxReportName(5, plain), QString("MiniVortlex-1"));
    EXPECT_EQ(BoxReportName(5, none), QString("MiniVortlex?-1"));

    // Here the element text is kept only for 3 with equal numbers (437000 and 437000). A different
    // number or another first argument gives the padded text with " kHz".
    EXPECT_EQ(FreqReportText(3, "437000", "437Mhz", 437000, "00437000"), QString("437Mhz"));
    EXPECT_EQ(FreqReportText(3, "437000", "437Mhz", 437250, "00437250"), QString("00437250 kHz"));
    EXPECT_EQ(FreqReportText(0, "437000", "437Mhz", 437000, "00437000"), QString("00437000 kHz"));
    EXPECT_EQ(FreqReportText(2, "abc", "x", 0, "00000000"), QString("00000000 kHz"));

    // Mode 2 with "DVB-S2" prefixes the fifth argument with LDPC_ and the third with BCH_. Mode 0,
    // or a "DVB-S" text, gives the third and fourth unchanged.
    const ErrorTexts s2 = ReportErrorTexts(2, "DVB-S2", "5", "6", "7");
    EXPECT_EQ(s2.Vit, QString("LDPC_7"));
    EXPECT_EQ(s2.Rs, QString("BCH_5"));
    const ErrorTexts forcedS = ReportErrorTexts(0, "DVB-S2", "5", "6", "7");
    EXPECT_EQ(forcedS.Vit, QString("5"));
    EXPECT_EQ(forcedS.Rs, QString("6"));
    EXPECT_EQ(ReportErrorTexts(2, "DVB-S", "5", "6", "7").Vit, QString("5"));
}

TEST(MeasurementLogText, NameAndLine) {
    const QDateTime at(QDate(2024, 3, 5), QTime(21, 7, 9, 345));
    EXPECT_EQ(MeasurementLogName("NO-INI", at), QString("NO-INI_VortleData_05_03_2024_21h07mn09s.txt"));
    // Path and space characters are dropped: "../F1 ABC/" becomes "F1ABC".
    EXPECT_EQ(MeasurementLogName("../F1 ABC/", at), QString("F1ABC_VortleData_05_03_2024_21h07mn09s.txt"));

    ReportValues v = values();
    // The FEC field is the three characters from position 6 of FecValTxt: "DVB-S2 QPSK 3/4" gives
    // " QP". The loop below checks padding, a text too short ("3/4" gives "") and a partial field
    // ("1234567" gives "7").
    EXPECT_EQ(MeasurementLogLine("F1ABC", at.time(), v), QString("F1ABC,21:07:09:345,-61,83,12,LDPC_3,-,1,1, QP,0\r\n"));
    struct Case {
        const char* fec;
        const char* field;
    };
    for (const Case& c : {Case{"   ??????   ", "???"}, Case{"3/4", ""}, Case{"DVB-S 3/4", "3/4"}, Case{"1234567", "7"}}) {
        v.FecValTxt = c.fec;
        EXPECT_TRUE(MeasurementLogLine("F", at.time(), v).endsWith(QString(",") + c.field + ",0\r\n")) << c.fec;
    }
}

TEST(MeasurementLogFile, AppendsWhileOpenAndEndsWithAnEmptyLine) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("log.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old line is expected to survive, so Open appends rather than truncates.
        f.write("old\r\n");
    }
    MeasurementLog log;
    // Before Open, Append returns false and the line is not written.
    EXPECT_FALSE(log.Append("lost\r\n"));
    log.Open(path);
    EXPECT_TRUE(log.Append("a\r\n"));
    EXPECT_TRUE(log.Append("b\r\n"));
    // Close adds the final empty line, as the expected text shows.
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QString("old\r\na\r\nb\r\n\r\n"));

    // A log that cannot be opened still counts as open; its lines go nowhere.
    MeasurementLog bad;
    // The directory does not exist, yet the log reports open and Append returns true.
    bad.Open(QDir(dir.path()).filePath("no/such/dir/log.txt"));
    EXPECT_TRUE(bad.IsOpen());
    EXPECT_TRUE(bad.Append("x\r\n"));
}

TEST(WebReportPass, SaveOnlyLogsAndPostsNothing) {
    QTemporaryDir dir;
    MeasurementLog log;
    log.Open(QDir(dir.path()).filePath("m.txt"));
    std::atomic<std::uint16_t> failures{0};
    int posts = 0;
    // The post stub only counts calls, so zero calls proves nothing was posted.
    WebReportCycle cycle(log, failures, dir.path(), [&](const PostTarget&, const QByteArray&) {
        ++posts;
        return PostResult{};
    });
    GatheredReport g{station(), values(), true, {}};
    g.Values.SaveOn = true;
    const ReportDisplay d = cycle.Run(g, QTime(1, 2, 3, 4));
    EXPECT_EQ(posts, 0);
    // With no post, the size text is the "=======" marker.
    EXPECT_EQ(d.SizeTxt, QString("======="));
    log.Close();
    QFile f(QDir(dir.path()).filePath("m.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("F1ABC,01:02:03:004,"));
    QFile saved(QDir(dir.path()).filePath("test.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray copy = saved.readAll();
    EXPECT_TRUE(copy.contains("<OM_ID>F1ABC</OM_ID>"));
    EXPECT_TRUE(copy.contains("<ForumPassword></ForumPassword>"));  // the password stays off the disk
}

TEST(WebReportPass, FailedPostsShowCountAndNumberAndTheFifthHostNotFoundSwitchesWebOff) {
    QTemporaryDir dir;
    MeasurementLog log;
    std::atomic<std::uint16_t> failures{0};
    QString message = "Socket Error # 11001\r\nHost not found.";
    QByteArray posted;
    // The stub returns a failure with the current message, captured by reference, so changing
    // message changes the next run's result.
    WebReportCycle cycle(log, failures, dir.path(), [&](const PostTarget&, const QByteArray& body) {
        posted = body;
        return PostResult{false, 0, message};
    });
    GatheredReport g{station(), values(), false, {}};
    g.Values.WebOn = true;
    for (int i = 1; i <= 5; ++i) {
        const ReportDisplay d = cycle.Run(g, QTime(0, 0));
        EXPECT_EQ(d.NbErrTxt, QString::number(i));
        EXPECT_EQ(d.NumErrTxt, QString("11001"));
        EXPECT_EQ(d.SwitchWebOff, i == 5);
        // SizeTxt shows the size of the body actually handed to the post.
        EXPECT_EQ(d.SizeTxt, QString::number(posted.size()));
    }
    failures = 0;  // the Web switch toggled
    message = "HTTP/1.1 500 Internal Server Error";
    const ReportDisplay d = cycle.Run(g, QTime(0, 0));
    EXPECT_EQ(d.NbErrTxt, QString("1"));
    EXPECT_EQ(d.NumErrTxt, QString("11001"));  // no number in the message: the last one stays
    EXPECT_FALSE(d.SwitchWebOff);
    // A pass that posts without saving writes no test.xml.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("test.xml")));
}

TEST(ImageReport, ElementsInOrderAndThePictureInBase64) {
    ImageReportValues v;
    v.RcvStationId = "F5XYZ";
    v.RcvStationQth = "Paris";
    v.Width = "720";
    v.Height = "576";
    // Format 1 gives "16:9". The checks below show that 0 gives "4:3" unless the second argument
    // is 3, and 3 gives an empty text.
    v.Format = PictureFormatText(1, 0);
    v.PidVideo = "0256";
    // The expected text joins the two with '+' and keeps the first nine characters of the audio
    // text, 14 characters in all.
    v.CodageVideo = VideoCodingText("H264", "MPEG-1 Layer 2");
    // The bytes hold a NUL and "]]>", which could not stand in CDATA as they are. The explicit
    // length 7 keeps the NUL and the bytes after it.
    v.Jpeg = QByteArray("\xff\xd8\x00]]>\xff\xd9", 7);
    const QByteArray xml = ImageReportXml(station(), v);
    const Parsed p = parse(xml);
    EXPECT_EQ(p.names, (QStringList{"VortleReport", "Station_ID", "OM_ID", "ForumPassword", "RcvStationID",
                                    "RcvStationQTH", "Image", "Width", "Height", "Format", "PidVideo", "CodageVideo",
                                    "Data"}));
    EXPECT_EQ(p.text["Format"], QString("16:9"));
    EXPECT_EQ(p.text["CodageVideo"], QString("H264+MPEG-1 La"));
    EXPECT_TRUE(xml.contains("<Data><![CDATA["));
    // Decoding the Data text must give back the exact bytes.
    EXPECT_EQ(QByteArray::fromBase64(p.text["Data"].toLatin1()), v.Jpeg);

    EXPECT_EQ(PictureFormatText(0, 0), QString("4:3"));
    EXPECT_EQ(PictureFormatText(0, 3), QString("16:9"));
    EXPECT_EQ(PictureFormatText(3, 0), QString(""));
}
