// The opening logo, the intro and the title menu: the three screens between start-up and the
// campaign. Each draws into the 320 x 200 frame; any key or click ends the current screen.
#pragma once

#include <cstdint>

// The data of the three screens: shapes of data file 9 and the title pointer of file 75.
constexpr int TITLE_ART_FILE = 9;
constexpr int TITLE_POINTER_FILE = 75;
enum : int {
    TITLE_ENTRY_LOGO = 0,        // the title logo: frames 0, 1, 2 left, middle, right
    TITLE_ENTRY_BIG_FONT = 1,    // the big display font
    TITLE_ENTRY_PICTURE = 3,     // drawn over the opening logo's letters
    TITLE_ENTRY_BUTTONS = 4,     // frame n draws button n
    TITLE_ENTRY_BACKDROP = 6,    // frame 0 the backdrop, 1..3 the large logo's three parts
    TITLE_ENTRY_FIRST_BLOCK = 7, // 7..15 the nine animated blocks
    TITLE_ENTRY_EMBLEM = 16,
    TITLE_ENTRY_SPARKLE = 17, // 8 frames per variant, 3 variants
};

// The opening logo's tables, as the letters of each block give its frames ('a' = frame 0).
constexpr int LOGO_BLOCKS = 10; // nine blocks and the emblem
constexpr int LOGO_LETTER_PHASES = 32;
constexpr int LOGO_GLINT_LETTERS = 22;
constexpr int LOGO_SPARKLES = 30;
struct LogoBlock {
    int16_t x, y, x_speed, y_speed;
    char frames[LOGO_LETTER_PHASES + 2];
};
extern const LogoBlock aLogoBlock[LOGO_BLOCKS];
extern const char szLogoGlint[LOGO_GLINT_LETTERS + 1];

// The intro's credit pages: the first list shows its first nCreditPages pages (all of them when
// the disc launcher started the game), then the whole second list.
constexpr int CREDIT_PAGES_FIRST = 19;
constexpr int CREDIT_PAGES_SECOND = 4;
constexpr int CREDIT_PAGES_AT_START = 11;
extern int16_t nCreditPages;
extern const char* const apszCreditPages[CREDIT_PAGES_FIRST];
extern const char* const apszCreditPagesEnd[CREDIT_PAGES_SECOND];
extern const char* const pszIntroOpeningLine;

// The title menu's buttons: 0 a new campaign (always there), 1 continue (while a game is saved).
constexpr int TITLE_BUTTONS = 4;
constexpr int TITLE_BUTTON_NEW = 0;
constexpr int TITLE_BUTTON_CONTINUE = 1;

// The opening logo, once per run, with the DOS edition's data or the OpenGL presenter.
void PlayOpeningLogo();
// The intro (unless Escape was pressed in the scene before), then the menu: the chosen button.
int TitleMenu();
// The title logo at 4096 / size (in 1/256) centred on half the view's width at row y of the
// space view; nothing below size 11.
void ZoomTitleLogo(int size, int y);
// The title pointer's frame 1 over a button, else frame 0.
void UpdateTitleHover();

// For tests: the title logo ZoomTitleLogo draws instead of the loaded one (null: the loaded
// one), and what tells whether input can still come (null: a display, or scripted input, can
// give it; headless without either the intro and the menu quit).
void SetTitleLogoForTest(const uint8_t* logo);
void SetTitleInputCheckForTest(int (*can_come)());

// Every global of this module back to its start value (for tests that run one after another).
void ResetTitleState();
