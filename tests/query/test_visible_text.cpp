// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QString>

#include "query/visible_text.h"

using namespace tavrel;
using namespace Qt::StringLiterals;

namespace {

// Checks that visibleText replaces characters which would hide or reorder text with marks such as
// ⟨U+202E⟩, and leaves other text as it is. A table pairs each input with the expected result, and
// needsVisibleText must agree with it on whether anything changes. fromUnits builds strings from
// raw UTF-16 units, because a literal cannot spell a lone surrogate.
QString fromUnits(std::initializer_list<char16_t> units)
{
    QString text;
    for (char16_t unit : units)
        text += QChar(unit);
    return text;
}

// Where shown equals input, the text has to pass through unchanged.
struct Case {
    const char* what;
    QString input;
    QString shown;
};

}  // namespace

TEST(VisibleText, SpellsOutWhatWouldHideOrReorderText)
{
    // Together the two halves form U+1F600, the 😀 of the table; apart, neither is valid text.
    const QString high = fromUnits({0xD83D});
    const QString low = fromUnits({0xDE00});
    // Surrogates are judged by their neighbours: in high, high, low the first has no partner and
    // is marked, while the other two stay a pair. A marked pair becomes one code point with five
    // digits, as in U+E0001.
    const Case cases[] = {
        {"plain ASCII", u"nginx"_s, u"nginx"_s},
        {"empty", QString(), QString()},
        {"Cyrillic and spaces", u"Сервер портов.exe"_s, u"Сервер портов.exe"_s},
        {"right-to-left override", u"\u202Etxt.exe"_s, u"⟨U+202E⟩txt.exe"_s},
        {"left-to-right and right-to-left marks", u"a\u200Eb\u200Fc"_s, u"a⟨U+200E⟩b⟨U+200F⟩c"_s},
        {"isolates", u"\u2066x\u2067y\u2068z\u2069"_s, u"⟨U+2066⟩x⟨U+2067⟩y⟨U+2068⟩z⟨U+2069⟩"_s},
        {"embeddings and pop", u"\u202A\u202B\u202C\u202D"_s, u"⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩"_s},
        {"Arabic letter mark", u"x\u061C"_s, u"x⟨U+061C⟩"_s},
        {"byte order mark", u"\uFEFFname"_s, u"⟨U+FEFF⟩name"_s},
        {"soft hyphen", u"ab\u00ADcd"_s, u"ab⟨U+00AD⟩cd"_s},
        {"zero-width space", u"a\u200Bb"_s, u"a⟨U+200B⟩b"_s},
        {"NUL", fromUnits({u'a', 0, u'b'}), u"a⟨U+0000⟩b"_s},
        {"tab, line feed, carriage return", u"a\tb\nc\rd"_s, u"a⟨U+0009⟩b⟨U+000A⟩c⟨U+000D⟩d"_s},
        {"escape and DEL", u"\u001B[31m\u007F"_s, u"⟨U+001B⟩[31m⟨U+007F⟩"_s},
        {"C1 controls", u"\u0085\u009B"_s, u"⟨U+0085⟩⟨U+009B⟩"_s},
        {"line and paragraph separators", u"a\u2028b\u2029"_s, u"a⟨U+2028⟩b⟨U+2029⟩"_s},
        {"a pair outside the BMP stays", u"😀 🇷🇺"_s, u"😀 🇷🇺"_s},
        {"format character outside the BMP", u"x\U000E0001y"_s, u"x⟨U+E0001⟩y"_s},
        {"lone high surrogate at the end", u"ab"_s + high, u"ab⟨U+D83D⟩"_s},
        {"lone low surrogate", low + u"x"_s, u"⟨U+DE00⟩x"_s},
        {"two high surrogates, then a pair", high + high + low, u"⟨U+D83D⟩😀"_s},
        {"undecodable file-name byte", u"/tmp/caf"_s + fromUnits({0xDCE9}), u"/tmp/caf⟨U+DCE9⟩"_s},
        {"combining marks, no-break space, private use stay", u"е\u0301\u00A0\uE000"_s,
         u"е\u0301\u00A0\uE000"_s},
        {"the marks' own brackets stay", u"⟨U+202E⟩"_s, u"⟨U+202E⟩"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = visibleText(c.input);
        EXPECT_EQ(shown, c.shown) << shown.toStdString();
        EXPECT_EQ(needsVisibleText(c.input), c.input != c.shown);
        // Holds even for inputs with lone surrogates, since each is replaced by its mark.
        EXPECT_TRUE(shown.isValidUtf16());
    }
}

TEST(VisibleText, UnchangedTextIsShared)
{
    // Comparing addresses catches a rebuilt string that merely has equal contents.
    const QString text = u"/usr/sbin/sshd -D"_s;
    // No copy for the common case: the same data comes back.
    EXPECT_EQ(visibleText(text).constData(), text.constData());
}
