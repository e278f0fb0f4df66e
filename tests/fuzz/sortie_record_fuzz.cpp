// The sortie record of a lobby launch on any text, read and checked as a PC in each seat polls
// it: nothing is read past the text, a record that reads back writes the same record again, and
// only a record that adds up starts a sortie, whose mission its series holds.
#include "campaign/coop_sortie.h"
#include "campaign/pilot_roster.h"
#include "coop/coopnet_state.h"
#include "engine/memory.h"
#include "flight/mission.h"
#include "tests/fuzz/fuzz_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSeries = 13;
constexpr int kRecordBytes = 90;

// The current module's series table: series n holds (n % 4) + 1 missions.
void UseSeriesTable() {
    if (pSeriesTable) FreeMem(pSeriesTable);
    pSeriesTable = static_cast<uint8_t*>(AllocMem(uint32_t(kSeries * kRecordBytes), 0));
    if (!pSeriesTable) std::abort();
    std::memset(pSeriesTable, 0, size_t(kSeries) * kRecordBytes);
    for (int s = 0; s < kSeries; ++s)
        pSeriesTable[s * kRecordBytes + 2] = uint8_t((s + 1) % 4 + 1);
}

} // namespace

FUZZ_TARGET(data, size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SortieRecord record{};
    if (ParseSortieRecord(text.c_str(), &record)) {
        char again[COOPNET_LAUNCH_SIZE];
        FormatSortieRecord(record, again, sizeof again);
        SortieRecord back{};
        if (!ParseSortieRecord(again, &back) || std::memcmp(&back, &record, sizeof back) != 0)
            std::abort();
    }

    std::fflush(stderr);
    const int saved_stderr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    UseSeriesTable();
    nCampaignModule = 0;
    for (int seat = 0; seat < 4; ++seat) {
        ResetCoopSortieState();
        coopnet_reset_state("Fuzz");
        g_coopnet.own_seat = seat;
        g_coopnet.lobby_state = COOPNET_LAUNCHED;
        std::snprintf(g_coopnet.launch, sizeof g_coopnet.launch, "%s", text.c_str());
        g_coopnet.launch_pending = 1;
        const int accepted = coop_poll_sortie_start();
        if (accepted) {
            SortieRecord taken{};
            if (!ParseSortieRecord(g_coopnet.launch, &taken)) std::abort();
            // Another module's table isn't in this data set: only module 0's sorties can start.
            if (taken.campaign != 0 || taken.mission >= coop_missions_in_series(taken.series) ||
                CheckSortieRecord(taken, seat, coop_missions_in_series(taken.series)))
                std::abort();
        }
        // The same launch again never starts a second sortie.
        if (!accepted && coop_poll_sortie_start()) std::abort();
    }
    ResetCoopSortieState();
    coopnet_reset_state("");
    FreeAndClear(&pSeriesTable);
    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    return 0;
}
