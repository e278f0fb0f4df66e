// The launch, landing and ejection cinematics around a flight.
#pragma once

// The pilots running to their fighters before a sortie.
void PlayScrambleScene();
// The fighter rolling out of the hangar.
void PlayHangarDeparture();
// The launch from the carrier before a flight.
void PlayLaunchScene();
// The approach to the carrier in slot carrier_slot after a flight that ended landed.
void PlayLandingApproach(int carrier_slot);
// The fighter rolled back into the hangar, showing damage 0..3.
void PlayHangarArrival(int damage);
// The ejection after a flight that ended ejected; the stranded ending when the carrier is lost.
void PlayEjectionScene();
void PlayStrandedScene();
