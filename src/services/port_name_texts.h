// SPDX-License-Identifier: MIT
#pragma once

// The port names of the services file as texts for one scan: each name is
// made a QString once, and every entry that names its port shares it.

#include <QString>

#include <vector>

#include "native/port_names.h"

namespace tavrel {

class PortNameTexts {
public:
    explicit PortNameTexts(const native::PortNames& names);

    // The port's name for TCP or UDP; empty when it has none.
    QString name(quint16 port, bool tcp) const
    {
        const int index = m_names.indexOf(port, tcp);
        return index < 0 ? QString() : m_texts[std::size_t(index)];
    }

private:
    const native::PortNames& m_names;
    std::vector<QString> m_texts;
};

}  // namespace tavrel
