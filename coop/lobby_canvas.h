// The canvas' drawing calls: anti-aliased shapes from a rounded-box distance, sampled at pixel
// centres over their bounding boxes, and FreeType text through the gamma curve, all blended into
// the premultiplied drawing buffer within the clip rows.
#pragma once

#include "coop/lobby_draw.h"

#include <string>

enum LobbyAlign { LOBBY_LEFT, LOBBY_CENTRE, LOBBY_RIGHT };

float lobby_smoothstep(float a, float b, float v);
LobbyColour lobby_mix(LobbyColour a, LobbyColour b, float t); // every byte, t 0..1
LobbyColour lobby_alpha(LobbyColour c, float alpha);           // the colour at alpha 0..1

void canvas_fill(LobbyCanvas* c, LobbyRect box, float radius, LobbyColour colour);
void canvas_fill_gradient(LobbyCanvas* c, LobbyRect box, float radius, LobbyColour top,
                          LobbyColour bottom);
// dash > 0: dashes of that length along the nearer edge.
void canvas_outline(LobbyCanvas* c, LobbyRect box, float radius, float width, LobbyColour colour,
                    float dash = 0.0f);
void canvas_glow(LobbyCanvas* c, LobbyRect box, float radius, float blur, LobbyColour colour);
void canvas_disc(LobbyCanvas* c, float cx, float cy, float radius, LobbyColour colour);
void canvas_ring(LobbyCanvas* c, float cx, float cy, float radius, float width,
                 LobbyColour colour);
void canvas_dashed_ring(LobbyCanvas* c, float cx, float cy, float radius, float width,
                        LobbyColour colour, int dashes);
void canvas_line(LobbyCanvas* c, float ax, float ay, float bx, float by, float width,
                 LobbyColour colour);
void canvas_triangle(LobbyCanvas* c, const float (&points)[6], LobbyColour colour);
// A ring whose head turns once a second.
void canvas_spinner(LobbyCanvas* c, float cx, float cy, float radius, float width,
                    LobbyColour colour, uint32_t now_ms);

float canvas_text_width(LobbyCanvas* c, int font, const std::string& text, float spacing = 0.0f);
// One line with its vertical centre at y, placed by its alignment at x, cut with "..." to
// max_width (0: no limit); its width.
float canvas_text(LobbyCanvas* c, int font, const std::string& text, float x, float y,
                  LobbyAlign align, LobbyColour colour, float spacing = 0.0f,
                  float max_width = 0.0f);
// Word-wrapped from the box's top; the height used.
float canvas_text_wrapped(LobbyCanvas* c, int font, const std::string& text, LobbyRect box,
                          LobbyColour colour);
