// The flight's hooks as the recorder calls them (coop_services.h registers them).
#pragma once

void replay_seed_flight(int clear_draw_counts);
void replay_read_live_input();
