// The scenes' shots of the briefing room and the ceremonies: the medal ceremony and the
// service record.
#pragma once

#include <cstdint>

// The medal being awarded (0..4), remembered for the ceremony's shots.
extern int16_t nCurrentMedal;

// The whole ceremony for medal code 0..4.
void MedalCeremony(int medal);
// The service record screen: rank, ribbons and medals.
void ShowServiceRecord();
