// SPDX-License-Identifier: MIT
#include "port_name_texts.h"

namespace tavrel {

// Converts the names in order, so an index from m_names fits m_texts; `names` must outlive this
// object.
PortNameTexts::PortNameTexts(const native::PortNames& names) : m_names(names)
{
    m_texts.reserve(names.names().size());
    for (const std::string& name : names.names())
        m_texts.push_back(QString::fromStdString(name));
}

}  // namespace tavrel
