/*
 * Checks the text helpers: %lld placeholders filled with counts and %@ placeholders filled with
 * parts, an untranslated key read as its own English wording, an id's tail cut by whole
 * characters, and helpers that keep data from being read as markup in labels and tooltips or as a
 * mnemonic on buttons. Inserted values are not scanned again for placeholders, and surplus or
 * missing values leave the wording as it is.
 */
#include "app/ui/texts.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "app/ui/plain_text.h"
#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

TEST(TextsTest, PlaceholdersTakeTheCountsInOrderAsDecimalIntegers) {
    struct Case {
        const char* wording;
        std::initializer_list<long long> counts;
        const char* expected;
    };
    // Counts fill placeholders from left to right. A surplus count is dropped, and a missing one
    // leaves its placeholder unfilled.
    const Case cases[] = {
        {"%lld added · %lld updated · %lld moved · %lld removed", {1, 0, 12, 3},
         "1 added · 0 updated · 12 moved · 3 removed"},
        {"%lld bookmarks", {-2}, "-2 bookmarks"},
        {"%lld bookmarks", {9'000'000'000LL}, "9000000000 bookmarks"},
        {"Nothing to change", {}, "Nothing to change"},
        // A count that reads like a placeholder is not filled again.
        {"%lld of %lld", {1}, "1 of %lld"},
        {"%lld", {1, 2}, "1"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.wording);
        EXPECT_EQ(withCounts(QString::fromUtf8(testCase.wording), testCase.counts), QString::fromUtf8(testCase.expected));
    }
}

TEST(TextsTest, AKeyWithoutTranslationReadsAsItsEnglishWording) {
    EXPECT_EQ(text("Paused until you resume"), QStringLiteral("Paused until you resume"));
    // With counts, text fills the key's placeholders just as withCounts does.
    EXPECT_EQ(text("%lld bookmarks in %lld folders", {120, 7}), QStringLiteral("120 bookmarks in 7 folders"));
    // verbatim passes markup characters through unchanged.
    EXPECT_EQ(verbatim("Tom & Work <b>"), QStringLiteral("Tom & Work <b>"));
}

TEST(TextsTest, AnIdsTailIsItsLastFourWholeCharacters) {
    struct Case {
        std::string id;
        QString tail;
    };
    const std::vector<Case> cases = {
        {"0a1b2c3d", "2c3d"},
        {"ab", "ab"},
        {"", ""},
        // Cut by bytes or UTF-16 units these would split a character.
        {"profil\u00e9\u20ac\U0001F600x", QString::fromUtf8("\u00e9\u20ac\U0001F600x")},
    };
    // Counted in Unicode characters. In the last case the final four are é, €, the emoji and x,
    // although the emoji alone is four UTF-8 bytes and two UTF-16 units.
    for (const Case& c : cases) EXPECT_EQ(ui::idTail(c.id), c.tail) << c.id;
}

TEST(TextsTest, InsertedPartsTakeTheTextAndCountPlaceholdersInOrderAndAreNotReadAgain) {
    EXPECT_EQ(textWith("Restored the backup of %@: %@", {QStringLiteral("Mar 1"), QStringLiteral("nothing")}),
              QStringLiteral("Restored the backup of Mar 1: nothing"));
    // Parts fill both kinds of placeholder in order, so the part "4" takes the %lld.
    EXPECT_EQ(textWith("%@ · %lld times, last at %@", {QStringLiteral("Mar 1"), QStringLiteral("4"), QStringLiteral("9:00")}),
              QStringLiteral("Mar 1 · 4 times, last at 9:00"));
    // A part holding a placeholder stays as it is, and a missing part leaves its placeholder.
    EXPECT_EQ(textWith("Error: %@ (%@)", {QStringLiteral("%@ and %lld")}), QStringLiteral("Error: %@ and %lld (%@)"));
    // A surplus part is dropped.
    EXPECT_EQ(textWith("Resumed", {QStringLiteral("extra")}), QStringLiteral("Resumed"));
}

class PlainTextTest : public ::testing::Test {
    testing::WidgetApplicationReady application_;
};

TEST_F(PlainTextTest, DataKeepsItsCharactersInLabelsButtonsAndTooltips) {
    QLabel label;
    label.setText(QStringLiteral("before"));
    // Replaces the earlier text and switches the label to PlainText, so the tags and the image
    // reference are shown as written.
    setPlainText(label, QStringLiteral("<b>Work</b> & <img src=x>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>Work</b> & <img src=x>"));

    QPushButton button(buttonText(QStringLiteral("Tom & Work")));
    // The ampersand is doubled, so the button shows it and gets no mnemonic.
    EXPECT_EQ(button.text(), QStringLiteral("Tom && Work"));
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());

    QString data = QStringLiteral("https://a.example/?q=<script>&x=1  two spaces");
    QString tip = plainToolTip(data);
    // The tip is rich text whose rendering gives the data back exactly, including the script tag
    // and the double space.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_FALSE(tip.contains(QStringLiteral("<script>")));
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), data);
    // Empty data gives an empty tip.
    EXPECT_TRUE(plainToolTip({}).isEmpty());
}

}  // namespace
}  // namespace quendral::ui
