#include "controls/zcMemo.h"

#include "ControlsTestSupport.h"

#include <QStyle>

#include <gtest/gtest.h>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {
struct MemoFixture : ::testing::Test {
    void SetUp() override { app(); }
};
}  // namespace

TEST_F(MemoFixture, ThickFrameIsTwoBlackPixelsAndOneOfColour) {
    TzcMemo memo;
    memo.resize(120, 80);
    memo.setColor(clAqua);
    memo.setFrameStyle(TzcMemo::zcetAlwaysFlatThickFrame);
    memo.show();
    const QImage img = render(&memo);
    for (int y : {10, 40, 70}) {
        EXPECT_EQ(px(img, 0, y), clBlack) << y;
        EXPECT_EQ(px(img, 1, y), clBlack) << y;
        EXPECT_EQ(px(img, 2, y), clAqua) << y;
        EXPECT_EQ(px(img, 119, y), clBlack) << y;
        EXPECT_EQ(px(img, 118, y), clBlack) << y;
        EXPECT_EQ(px(img, 117, y), clAqua) << y;
    }
    EXPECT_EQ(px(img, 60, 0), clBlack);
    EXPECT_EQ(px(img, 60, 2), clAqua);
    EXPECT_EQ(px(img, 60, 78), clBlack);
    EXPECT_EQ(px(img, 60, 77), clAqua);
}

TEST_F(MemoFixture, FlatMemoShowsSunkenRingOnlyWhenActiveAndCornerGetsColour) {
    TzcMemo memo;
    memo.resize(120, 80);
    memo.setColor(clAqua);
    memo.setScrollBars(TzcMemo::ssBoth);
    memo.show();
    QImage img = render(&memo);
    EXPECT_EQ(px(img, 0, 40), clAqua);  // zcetFlat, not active: plain ring
    // The square between the two scroll bars is painted in Color.
    const int sw = memo.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &memo);
    EXPECT_EQ(px(img, 120 - 3 - sw / 2, 80 - 3 - sw / 2), clAqua);

    memo.setFrameStyle(TzcMemo::zcetNormal);
    img = render(&memo);
    EXPECT_EQ(px(img, 0, 40), 0x808080u);  // sunken outer edge
    EXPECT_EQ(px(img, 1, 40), clBlack);
    EXPECT_EQ(px(img, 119, 40), 0xFFFFFFu);
}

TEST_F(MemoFixture, LinesAreAppendedAndCleared) {
    TzcMemo memo;
    EXPECT_EQ(memo.Lines().Count(), 0);
    memo.Lines().Add("xxxxxxxx");
    memo.Lines().Add("Demodulateur: STV0910");
    memo.Lines().Add("");
    EXPECT_EQ(memo.Lines().Count(), 3);
    EXPECT_EQ(memo.Lines()[1], "Demodulateur: STV0910");
    EXPECT_EQ(memo.Lines().Strings(), (QStringList{"xxxxxxxx", "Demodulateur: STV0910", ""}));
    memo.Lines().Clear();
    EXPECT_EQ(memo.Lines().Count(), 0);
}

// A log memo keeps its newest lines only: past the limit the oldest are dropped, whatever adds
// them (single lines or a text of several lines), so a flood of input cannot grow it without end.
TEST_F(MemoFixture, KeepsABoundedNumberOfNewestLines) {
    TzcMemo memo;
    EXPECT_EQ(memo.MaxLines(), kMemoMaxLines);
    for (int i = 0; i < kMemoMaxLines + 50; ++i) memo.Lines().Add(QString("refused %1").arg(i));
    EXPECT_EQ(memo.Lines().Count(), kMemoMaxLines);
    EXPECT_EQ(memo.Lines()[0], "refused 50");
    EXPECT_EQ(memo.Lines()[kMemoMaxLines - 1], QString("refused %1").arg(kMemoMaxLines + 49));

    memo.setMaxLines(3);
    EXPECT_EQ(memo.Lines().Count(), 3);
    memo.Lines().Add("a\nb\nc\nd");
    EXPECT_EQ(memo.Lines().Strings(), (QStringList{"b", "c", "d"}));
    memo.setMaxLines(0);  // at least one line
    EXPECT_EQ(memo.MaxLines(), 1);
    EXPECT_EQ(memo.Lines().Strings(), (QStringList{"d"}));
}
