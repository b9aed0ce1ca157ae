// The box's captions on the window: the NIM name, the box name and the high GPIO byte the box
// model was read from, drawn from the core's box part.
#pragma once

#include <QLabel>

#include <cstddef>

#include "receiver/Core.h"

namespace receiver {

class BoxIdentification {
public:
    BoxIdentification(ReceiverCore& core, QWidget* panel, QWidget* debugPanel);
    ~BoxIdentification();

    QLabel* NimNameTxt;
    QLabel* MiniVortlexNameTxt;
    QLabel* MasterAC_GPIOtxt;

private:
    void draw(const rx::BoxPanel& p);

    ReceiverCore& core_;
    std::size_t listener_ = 0;
};

}  // namespace receiver
