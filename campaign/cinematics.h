// The launch, landing and ejection cinematics around a flight.
#pragma once

// The launch from the carrier before a flight.
void PlayLaunchScene();
