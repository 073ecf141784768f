// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace samplemarket {

// A small generator of our own, so one seed gives the same account on every machine and Qt version.
class SplitMix64
{
public:
    explicit SplitMix64(quint64 seed)
        : m_state(seed)
    {
    }

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A number in [low, high]; the slight bias of the modulo does not matter for sample data.
    qint64 between(qint64 low, qint64 high) { return low + qint64(next() % quint64(high - low + 1)); }

    // True in `percent` of the calls.
    bool chance(int percent) { return between(0, 99) < percent; }

private:
    quint64 m_state;
};

} // namespace samplemarket
