// The instructions laid out in the window's font: each designed line fits on one line of
// the memo, so that no word is left alone on a line of its own.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextLayout>

#include "window/window_fixture.h"

namespace {

TEST_F(WindowTest, EachDesignedLineOfTheInstructionsIsOneLineOfTheMemo) {
    openWindow();
    const QString family = QFontInfo(memo()->font()).family();
    std::cout << "The memo is laid out in " << family.toStdString() << ", "
              << QFontInfo(memo()->font()).pixelSize() << " px\n";
    RecordProperty("font", family.toStdString());
    EXPECT_TRUE(family == "Liberation Sans" || family == "Arimo") << family.toStdString();

    const QTextDocument* document = memo()->document();
    ASSERT_EQ(document->blockCount(), 23);  // 22 lines, each ended by a line break
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block);  // lays the block out
        ASSERT_NE(block.layout(), nullptr);
        EXPECT_EQ(block.layout()->lineCount(), 1)
            << "line " << block.blockNumber() + 1 << " \"" << block.text().toStdString() << "\" in "
            << family.toStdString();
    }
}

}  // namespace
