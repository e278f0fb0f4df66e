// For unattended checks of the demo's flight frames: with SR1_PRISM_NBL_POSITIONS naming a
// file, each flight frame dumped as the window's output (platform/dumps.h) appends to that file
// the simulation's positions and the cockpit's radar and marker state the frame was drawn
// from, so that a check can place what the picture should show without trusting the drawing.
//
// Lines, per dumped frame:
//   frame <dump file> step <n> view <v> paused <0|1> hidden <0|1> sway <x> <y> target <slot>
//         radar_broken <0|1> pip <x> <y> <active>
//   camera <position> <right> <up> <forward>          (8.8 vectors, three numbers each)
//   slot <s> class <c> side <side> pos <x> <y> <z> hit <x> <y> <w> <h> blip <frame> mark <x> <y>
//                                                     (slots 0..9 in use)
//   objects shots <guns' shots in flight> missiles <missiles in flight> missile_target <the
//           first missile's target slot, -1 none>
//   message <shown 0|1> <colour> <comms menu open 0|1> <text>   (the message line)
//   end
//
// Game thread only.
#pragma once

// Arms the log for the present that follows (the flight loop's own frames only); `paused` is
// the flight's pause switch and `cockpit_hidden` the cockpit's. Nothing when the variable is
// not set.
void nbl_frame_log_arm(int paused, int cockpit_hidden);
// Disarms it after that present.
void nbl_frame_log_disarm();
