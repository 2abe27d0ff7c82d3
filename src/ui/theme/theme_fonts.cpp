// SPDX-License-Identifier: MIT
#include "theme/theme_fonts.h"

#include <QFontDatabase>

namespace tavrel {

// Names the preferred body and monospace fonts and picks the first one installed, with a fallback
// at the end of both lists.
QStringList bodyFamilies()
{
    return {QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")};
}

QStringList monoFamilies()
{
    return {QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")};
}

QString firstInstalledFamily(const QStringList& families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // With nothing installed the last name still goes out; an empty list gives an empty string.
    return families.isEmpty() ? QString() : families.last();
}

}  // namespace tavrel
