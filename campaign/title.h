// The opening logo, the intro and the title menu.
#pragma once

void PlayOpeningLogo();
// The title menu: 0 for a new campaign; otherwise the choice made there.
int TitleMenu();
