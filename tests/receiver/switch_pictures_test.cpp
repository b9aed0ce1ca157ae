// Every picture name the window's code asks for is drawn, on and off pictures differ, and every
// image switch of a started window shows a picture that follows its state.
#include "ReceiverTestSupport.h"

#include "controls/instruments/ImageControls.h"
#include "controls/zGradBtn.h"
#include "receiver/ImageSwitch.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <set>

namespace {

// The picture names passed to showPicture / setSwitch / AssignPicture holders anywhere in the
// receiver's and controls' sources, and the names that name a picture constant.
std::set<QString> PictureNamesInSources() {
    std::set<QString> names;
    const QRegularExpression call(R"((?:showPicture|setSwitch|holder)\s*\(([^;]*)\))");
    const QRegularExpression literal(R"re("([A-Za-z]+)")re");
    const QRegularExpression constant(R"re(k\w+\s*=\s*"((?:Bouton|led|Led|fleche)\w*)")re",
                                      QRegularExpression::CaseInsensitiveOption);
    for (const char* folder : {"receiver", "controls"}) {
        QDirIterator it(QString(VORTLE_SOURCE_DIR) + "/" + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString args = m.next().captured(1);
                for (auto l = literal.globalMatch(args); l.hasNext();) {
                    const QString n = l.next().captured(1);
                    if (n.startsWith("Bouton") || n.startsWith("fleche") || n.startsWith("led", Qt::CaseInsensitive))
                        names.insert(n);
                }
            }
            for (auto m = constant.globalMatch(text); m.hasNext();) names.insert(m.next().captured(1));
        }
    }
    return names;
}

}  // namespace

TEST(SwitchPictures, EveryNameTheCodeUsesIsDrawn) {
    rcvtest::app();
    const std::set<QString> names = PictureNamesInSources();
    // The scan itself finds the switch and LED names (else it proves nothing).
    for (const char* must : {"BoutonOrangeIn", "BoutonOrangeOut", "BoutonOrangeInCyan", "BoutonOrangeOutCyan",
                             "flecheHaute", "flecheBasse"})
        EXPECT_TRUE(names.count(must)) << must;
    for (const QString& n : names) {
        const QImage picture = instruments::StandardPicture(n);
        ASSERT_FALSE(picture.isNull()) << n.toStdString();
        // Not a blank area: some pixel is opaque.
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x) drawn = qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_TRUE(drawn) << n.toStdString();
    }
    EXPECT_TRUE(instruments::StandardPicture("noSuchPicture").isNull());
    // On and off pictures differ.
    const std::pair<const char*, const char*> pairs[] = {{"BoutonOrangeIn", "BoutonOrangeOut"},
                                                         {"BoutonOrangeInCyan", "BoutonOrangeOutCyan"},
                                                         {"LedVerteCyan", "ledRougeCyan"},
                                                         {"ledVerteSky", "ledRougeSky"},
                                                         {"flecheHaute", "flecheBasse"}};
    for (const auto& [on, off] : pairs)
        EXPECT_NE(instruments::StandardPicture(on), instruments::StandardPicture(off)) << on << " / " << off;
}

TEST(SwitchPictures, EverySwitchOfTheWindowShowsItsState) {
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
    w.frm->show();
    const auto switches = w.frm->findChildren<receiver::TImageSwitch*>();
    ASSERT_FALSE(switches.isEmpty());
    for (receiver::TImageSwitch* s : switches) {
        ASSERT_FALSE(s->Shown().isNull()) << s->objectName().toStdString() << " shows " << s->Picture().toStdString();
        // What is painted on the screen is the picture, not a blank area.
        const QImage onScreen = s->grab().toImage();
        const QImage blank = [&] {
            QImage b(onScreen.size(), onScreen.format());
            b.fill(s->palette().color(s->backgroundRole()));
            return b;
        }();
        EXPECT_NE(onScreen, blank) << s->objectName().toStdString();
    }
    // The UDP switch flips its picture with its state.
    auto* udp = w.find<receiver::TImageSwitch>("UDPOnOff");
    ASSERT_NE(udp, nullptr);
    const bool was = udp->On();
    const QImage before = udp->grab().toImage();
    udp->setSwitch(!was, "BoutonOrangeIn", "BoutonOrangeOut");
    EXPECT_NE(udp->grab().toImage(), before);
    EXPECT_EQ(udp->Shown(), instruments::StandardPicture(was ? "BoutonOrangeOut" : "BoutonOrangeIn"));
    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();
}
