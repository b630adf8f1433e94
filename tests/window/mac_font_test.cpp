// The window with a font named "MAC C Swiss" installed: it shows its texts byte for
// byte in that font. The title bar still shows Cyrillic.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "window/window_fixture.h"

namespace {

// Opens the window with the font registered in the application and checks that labels, button and
// memo keep their 7-bit text, leaving the look of the letters to the font. The font is added once
// for the suite, before a test opens the window, so that it is there when the window's font is
// chosen.
class MacFontWindow : public WindowTest {
protected:
    // addApplicationFont returns -1 for a file it cannot load, otherwise an id from 0 up.
    static void SetUpTestSuite() { ASSERT_GE(QFontDatabase::addApplicationFont(MAC_FONT_FILE), 0); }
};

TEST_F(MacFontWindow, ShowsTheTextsByteForByte) {
    ASSERT_TRUE(QFontDatabase::hasFamily("MAC C Swiss"));
    openWindow();
    // QFontInfo tells the family Qt really draws with, not the one asked for, so a fallback to
    // another font fails here.
    EXPECT_EQ(QFontInfo(form->font()).family(), "MAC C Swiss");
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Корекција на системското време"));
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Vnesi ja momentnata godina:");
    EXPECT_EQ(control<QLabel>("Label2")->text(), "Upatstvo");
    EXPECT_EQ(button()->text(), "Potvrdi ja Godinata");
    // Compared exactly, with the spaces before line breaks; mo`at stays as it is, where toCyrillic
    // would give можат.
    EXPECT_EQ(memo()->toPlainText(),
              "Nekoi 486-ki i postari kompjuteri ne \n"
              "mo`at da izlezat na kraj so godinite od \n"
              "noviot milenium (+2000). Kaj niv pri sekoe \n"
              "startuvawe treba ra~no da se koregira \n"
              "godinata za da kompjuterskata data bide \n"
              "to~na. \n"
              "\n"
              "So ovoj pomo{en program godinata vo \n"
              "kompjuterot se podesuva avtomatski. Se \n"
              "{to treba e edna{ godi{no posle Novata \n"
              "Godina da se vnese momentnata godina koja \n"
              "ponatamu avtomatski }e se koregira pri \n"
              "sekoe startuvawe na kompjuterot se do \n"
              "slednata godina. \n"
              "\n"
              "Vidi vo upatstvoto za pravilna \n"
              "instalacija!\n"
              "\n"
              "Za pra{awa i zabele{ki obratete se \n"
              "kaj odr`uva~ot na va{iot kompjuter. \n"
              "Programata e besplatna. \n"
              "Verzija 1.0\n");
}

}  // namespace
