// A bevelled divider line of two one-pixel strokes, horizontal or vertical.
#pragma once

#include <QWidget>

#include <functional>

namespace tester {

enum class doType { doHorz, doVert };

class TzDivider : public QWidget {
    Q_OBJECT
public:
    explicit TzDivider(QWidget* parent = nullptr);

    doType Orientation() const { return orientation_; }
    void setOrientation(doType v);
    bool Raised() const { return raised_; }
    void setRaised(bool v);
    // Setting either extent stores at least 2.
    void setHeight(int h) { resize(width(), h < 2 ? 2 : h); }
    void setWidth(int w) { resize(w < 2 ? 2 : w, height()); }
    std::function<void()> OnPaint;

    // The two strokes' colours, first then second.
    QColor firstStroke() const;
    QColor secondStroke() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    doType orientation_ = doType::doHorz;
    bool raised_ = false;
};

}  // namespace tester
