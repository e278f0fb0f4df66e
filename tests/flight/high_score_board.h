// The simulator's high-score board as rows a test sets and reads.
#pragma once

#include "flight/simulator.h"

#include <cstdint>
#include <vector>

struct BoardRow {
    int pilot;
    int32_t score;
};

// The board's rows from the top; past the given ones, empty.
inline void SetBoard(const std::vector<BoardRow>& rows) {
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        const BoardRow row =
            i < int(rows.size()) ? rows[size_t(i)] : BoardRow{HIGH_SCORE_EMPTY, 0};
        SetHighScoreEntry(i, row.pilot, row.score);
    }
}
