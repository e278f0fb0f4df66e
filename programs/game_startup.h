// The whole game program: `main` of sr1-prism calls it.
#pragma once

int sr1_main(int argc, char** argv);
