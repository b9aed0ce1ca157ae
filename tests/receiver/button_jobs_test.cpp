// The stream-rate reading, the stream output's reset and the baseband gain's "Auto" box with the
// receiver's bus thread running: their bus work runs in its turn on the bus thread, so the window's
// thread makes no USB transfer for them, and the chip, the displays and the log end as they do
// with no bus thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "controls/zcButtonBase.h"
#include "controls/zcCheckBox.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

// What a control's operation left: the chip's writes and the log lines since it began, and the
// displays it shows.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    std::string measuredRate, gainText, tunerRegisters;
    double rateFromDemod = 0;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, rate '" << s.measuredRate << "' "
        << s.rateFromDemod << ", gain '" << s.gainText << "', tuner registers '" << s.tunerRegisters << "'}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    s.measuredRate = core.measurement().snapshot().measuredRate.text;
    s.rateFromDemod = core.measurement().TsBitrateFromDemod();
    s.gainText = core.expert().BaseBandGainText();
    s.tunerRegisters = core.expert().controls()["RegTunertxt"].text();
    return s;
}

// The operator's click on the window's control of that name (a button or a check box).
void work(TfrmMain& frm, const char* name) {
    auto* w = frm.findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr) << name;
    if (auto* c = qobject_cast<controls::TzcFlatCustomCheckBox*>(w)) {
        c->setChecked(!c->Checked());
    } else if (auto* b = qobject_cast<controls::TzcPushControl*>(w)) {
        b->Click();
    } else {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}

struct Case {
    const char* what;
    const char* control;
    std::string box;
    std::function<void(vortle::rx::ReceiverCore&)> scene;  // set before (not measured)
};

using Made = BothWays<Seen>;

// The control worked with no bus thread, then with the bus thread held while it is worked.
Made make(const Case& c, bool debug) {
    BothWaysScene scene;
    scene.scenario = c.box;
    scene.debug = debug;
    if (c.scene) scene.before = [&c](TfrmMain& f) { c.scene(f.core()); };
    return MakeBothWays<Seen>(scene, [&c](TfrmMain& f) { work(f, c.control); }, seen);
}

}  // namespace

// Each control: no USB on the window's thread while the bus thread is held, then the same chip
// writes in the same order, the same log lines and the same displays as with no bus thread (with
// the debug panel too, whose read-backs the gain's write shows).
TEST(ButtonJobs, RunOnTheBusThreadAndEndAsWithoutOne) {
    const auto measurePackets = [](vortle::rx::ReceiverCore& core) {
        core.measurement().chooseErrorType(true, 15, vortle::rx::Change::Always);  // "packet bitrate"
        core.measurement().chooseRateSource(vortle::rx::MeasurementCore::kDemodRateSource, vortle::rx::Change::Always);
    };
    const Case cases[] = {
        {"read P. bitrate", "zGradBtn1", dvbS2Box(), measurePackets},
        {"reset TS", "zGradBtn3", rcvtest::kProBox, {}},
        {"baseband gain Auto", "CboxBBgain", rcvtest::kProBox, {}},
    };
    for (const bool debug : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (debug ? " (debug)" : ""));
            const Made m = make(c, debug);
            ASSERT_EQ(m.failed, "");
            EXPECT_EQ(m.windowThreadUsb, 0) << "the control used the bus on the window's thread";
            // The operation shows or writes something, so that the comparison below sees it.
            EXPECT_NE(m.expected, m.before);
            EXPECT_EQ(m.got, m.expected);
        }
    }
}
