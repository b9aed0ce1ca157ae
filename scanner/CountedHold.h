// A hold that nests: while one lives, the count it was given is one higher.
#pragma once

namespace scanner {

template <class Count>
class CountedHold {
public:
    explicit CountedHold(Count& count) : count_(count) { ++count_; }
    ~CountedHold() { --count_; }
    CountedHold(const CountedHold&) = delete;
    CountedHold& operator=(const CountedHold&) = delete;

private:
    Count& count_;
};

}  // namespace scanner
