// A test switch of co-op's checksum check: SR1_PRISM_COOP_TEST_PERTURB=<step> (read once) nudges
// this PC's simulation at that step of every co-op flight, on this PC only, so that its missions
// drift apart from the other PCs' from that step on.
#pragma once

// Called at the start of every simulation step; acts only in a co-op flight, at that step.
void coop_test_perturb_step();
